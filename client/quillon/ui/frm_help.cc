/*
 * Shows a fixed description over a button that opens the help page in the browser; DoPopup keeps
 * the dialog on its stack and blocks until it is closed.
 */
#include "client/quillon/ui/frm_help.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>

#include "client/quillon/biz/client_endpoints.h"
#include "client/quillon/ui/form_widgets.h"
#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/window_colors.h"

namespace quillon {

void TFrmHelp::DoPopup(QWidget* aParent) {
  TFrmHelp help(aParent);
  help.exec();
}

TFrmHelp::TFrmHelp(QWidget* parent)
    : TFramelessDialog(QStringLiteral("Quillon"), kClientSize, parent) {
  QWidget* body = Body();
  Text2 = new QLabel(QString::fromUtf8(kDescription), body);
  // Plain text keeps the eight leading spaces of kDescription, which rich text would collapse.
  Text2->setTextFormat(Qt::PlainText);
  Text2->setWordWrap(true);
  Text2->setFont(ClientFont(15));
  Text2->setStyleSheet(QStringLiteral("color: %1;").arg(kTextColor.name()));
  Text2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  CornerButton1 = MakePrimaryButton(QStringLiteral("查看帮助"), body);
  CornerButton1->setMinimumWidth(120);

  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(36, 30, 36, 24);
  column->setSpacing(0);
  column->addWidget(Text2);
  column->addStretch(1);
  column->addWidget(CornerButton1, 0, Qt::AlignHCenter);

  // The address is read at each click, not when the window is made. The window stays open
  // afterwards.
  connect(CornerButton1, &QPushButton::clicked, this,
          [] { QDesktopServices::openUrl(QUrl(QString::fromStdString(ClientEndpoints().help))); });
}

}  // namespace quillon
