// TProgressForm, the client's one progress window, and the procedures that
// show, update and hide it.
//
// A small frameless box, 255 x 81, in the middle of the main window and on
// top of it: a title, "请稍候...", an optional sub-title line, a progress
// bar and its percent figure ("%-3d%%": "37 %"). Its timer brings it to the
// front once a second. While it is up every other window of the program
// takes no input: the windows it disabled are enabled again when it goes.
//
// The window is a single one: a show while it is up reuses it; every
// update while it is hidden does nothing. Main thread only: a build's
// worker calls them through its UI queue.
//
//   ShowProgressWindow("正在提取语料...", 100);
//   SetProgressValue(37);                 // "37 %"
//   HideProgressWindow();
#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace quillon {

class TProgressForm : public QWidget {
 public:
  static constexpr int kWidth = 255;
  // The height it is made with; its form was designed 82 high.
  static constexpr int kHeight = 81;
  static constexpr int kHeightWithSubTitle = 105;
  static constexpr int kRaiseIntervalMs = 1000;

  TProgressForm();

  // Shows lbl1 at Label2's place, Label2 below it; nothing when shown.
  void ShowSubTitleRow();
  // Hides lbl1, Label2 back in its place; nothing when hidden.
  void HideSubTitleRow();
  bool SubTitleShown() const { return !lbl1->isHidden(); }

  QLabel* lblTitle = nullptr;
  QLabel* Label2 = nullptr;  // "请稍候..."
  QLabel* lbl1 = nullptr;    // the sub-title
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* FPerLabel = nullptr;  // the percent
  QTimer tmr1;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Places the controls for the current height and rows.
  void Place();
};

void ShowProgressWindow(const QString& aTitle, int aMax);
void HideProgressWindow();
void SetProgressValue(int aValue);
void SetProgressTitle(const QString& aText);
void SetProgressMax(int aMax);
void SetProgressSubTitle(const QString& aText);
void HideProgressSubTitle();

// The window while it is up, else null.
TProgressForm* ProgressWindow();

}  // namespace quillon
