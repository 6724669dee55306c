// The controls of one overlay's cover, made by Build inside a widget:
//
//   Root     the cover, filling its parent and taking every mouse press
//   Bround   in Root: the dimming rectangle, black, opacity 0.2 when built
//   Content  in Root: the centre box, 137 x 50 until a message is set
//            a running spinner at its left, 50 x 50
//   Text     in Content: the message, 5 px from the spinner, in the
//            family "微软雅黑" (which stands for Noto Sans CJK SC here)
//
// A message makes the box 150 wide, no message 50 wide with the text
// hidden. Reset takes the cover down: Root leaves its parent first, then
// every control goes, the last made first. The controls live in their
// parent's widget tree: should the parent go first, they go with it, and
// the object notices.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

#include "client/framework/arc.h"
#include "client/framework/hud/hud_widgets.h"

class THudControls : public TArcObject {
 public:
  static constexpr int kBoxHeight = 50;
  static constexpr int kBuiltBoxWidth = 137;
  static constexpr int kTextBoxWidth = 150;
  static constexpr int kEmptyBoxWidth = 50;
  static constexpr float kBuiltOpacity = 0.2f;
  static constexpr const char* kFontFamily = "微软雅黑";

  THudControls() = default;
  ~THudControls() override { Reset(); }

  // Makes the five controls inside `aOwner`, Root hidden: the overlay
  // shows it when it puts the cover up. A cover built before is reset.
  void Build(QWidget* aOwner);
  bool IsBuilt() const { return root_ != nullptr; }

  // Only when built.
  void SetText(const QString& aText);
  void SetBackgroundOpacity(float aOpacity);
  void Reset();

  ts_client::THudCover* Root() const { return root_; }
  ts_client::THudDim* Bround() const { return bround_; }
  QWidget* Content() const { return content_; }
  QLabel* Text() const { return text_; }

 private:
  std::vector<QPointer<QWidget>> controls_;  // all five, in the order made
  QPointer<ts_client::THudCover> root_;
  QPointer<ts_client::THudDim> bround_;
  QPointer<QWidget> content_;
  QPointer<QLabel> text_;
};

using IHudControls = std::shared_ptr<THudControls>;
