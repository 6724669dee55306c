// TfrmUpgrade, the updater's one window: a frameless 498 x 275 window in
// the middle of the screen with its own title bar (the icon, the title
// given on the command line, minimise and close), the line
// "正在升级，请稍候…", the status text, the progress bar with its
// percentage, and the stop button.
//
// FormShow loads the job and starts the worker; without a job the program
// is to end at once and the window is never shown. The worker's events
// come back queued (morbith/upgrade_observable.h); when the run is over
// the window closes and ends the program. Stop, the stop button and the
// close button ask the worker to stop and hide the window at once; the
// program ends when the worker is done, or after kStopWaitMs at most.
//
// The window is opaque and draws its own frame: a see-through window
// with a shadow around it needs a compositing manager, without which the
// shadow comes out black.
#pragma once

#include <QLabel>
#include <QPoint>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "morbith/upgrade_observable.h"
#include "morbith/upgrade_params.h"
#include "morbith/upgrade_runable.h"

class TfrmUpgrade : public QWidget {
 public:
  static constexpr int kWidth = 498;
  static constexpr int kHeight = 275;
  static constexpr int kStopWaitMs = 3000;

  // `args`: the program's arguments, without its name; the first is the
  // title. `end_program` ends the program; it is called once.
  TfrmUpgrade(const QStringList& args, std::function<void()> end_program);
  ~TfrmUpgrade() override;

  // Loads the job from `job_path` and, when there is one, starts the
  // worker and returns true.
  bool FormShow(const std::string& job_path = morbith::JobFilePath());
  void Stop();

  // Opens the saved file with the desktop (on the UI thread); the default
  // is QDesktopServices::openUrl.
  void SetOpener(std::function<void(const QString& path)> open) { open_ = std::move(open); }

  QLabel* TitleText = nullptr;
  QLabel* TextTitle = nullptr;
  QLabel* textProgress = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* BtnCancel = nullptr;
  QToolButton* BtnMin = nullptr;
  QToolButton* BtnClose = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* MakeTitleBar();
  void Bind();
  void OnUpdateBegin(const std::string& aMsg);
  void OnUpdateinfo(const std::string& aMsg);
  void OnOccurError(const std::string& aError);
  void OnUpdateStatus(int64_t aMaxByte, int64_t aCurrByte);
  void OnUpdateEnd(const std::string& aMsg);
  void OpenFile(const std::string& path);
  void WorkerDone();
  void EndProgram();

  std::shared_ptr<TUpgradeObservable> observable_ = std::make_shared<TUpgradeObservable>();
  std::shared_ptr<TUpgradeParams> params_ = std::make_shared<TUpgradeParams>();
  std::shared_ptr<TUpgradeStop> stop_ = std::make_shared<TUpgradeStop>();
  std::function<void()> end_program_;
  std::function<void(const QString&)> open_;
  QWidget* title_bar_ = nullptr;
  QPoint grab_offset_;
  bool dragging_ = false;
  bool worker_running_ = false;
  bool ended_ = false;
  QTimer stop_wait_;
};
