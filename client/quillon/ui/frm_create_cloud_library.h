// TfrmCreateCloudLibrary, the window that creates a cloud corpus library.
// The program makes it at start, hidden, after the main window.
#pragma once

#include <QWidget>

namespace quillon {

class TfrmCreateCloudLibrary : public QWidget {
 public:
  static constexpr int kWidth = 444;
  static constexpr int kHeight = 227;

  explicit TfrmCreateCloudLibrary(QWidget* aParent = nullptr);
};

}  // namespace quillon
