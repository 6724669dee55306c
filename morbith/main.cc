// Morbith, the updater: started with a title as its only argument, it
// downloads the setup file that Morbith.json beside it names, opens it and
// ends; without a job it ends at once.
#include <QApplication>

#include <chrono>
#include <string>
#include <vector>

#include "client/framework/background_threads.h"
#include "client/framework/log_front.h"
#include "morbith/frm_upgrade.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("升级程序"));
  const QStringList args = QApplication::arguments().mid(1);
  std::vector<std::string> log_args;
  for (const QString& arg : args) log_args.push_back(arg.toStdString());
  TLog::Start(log_args, TLogOptions::Updater());
  int code = 0;
  {
    TfrmUpgrade form(args, [] { QCoreApplication::exit(0); });
    if (form.FormShow()) {
      form.show();
      code = QApplication::exec();
    }
    // The worker ends by now but for a stop that it did not see in time.
    ts_client::EndBackgroundThreads(std::chrono::seconds(2), code);
  }
  TLog::Finish();
  return code;
}
