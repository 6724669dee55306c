#include "client/framework/ui_dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace ts_client {

bool PostToUi(std::function<void()> proc) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  return QMetaObject::invokeMethod(app, std::move(proc), Qt::QueuedConnection);
}

}  // namespace ts_client
