// A stand-in until the cloud library window lands: the frame alone, hidden.
#include "client/quillon/ui/frm_create_cloud_library.h"

#include "client/quillon/ui/window_frame.h"

namespace quillon {

TfrmCreateCloudLibrary::TfrmCreateCloudLibrary(QWidget* aParent) : QWidget(aParent, Qt::Window) {
  new TWindowFrame(this, QStringLiteral("新建语料库"), TTitleBar::kClose);
  setFixedSize(kWidth, kHeight);
}

}  // namespace quillon
