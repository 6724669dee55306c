// What the tests of the client's windows share.
//
// The application: one TQuillonApplication per test program, offscreen
// (QT_QPA_PLATFORM=offscreen, set by the test's CTest entry), made by App()
// after the fake platform has become the program's one web site
// (client/quillon/biz/tests/web_site.h), so every endpoint points at it.
//
// WindowEnvironment: one test's surroundings, apart from the user's own
// client and every other test: a folder of its own for the program
// (Config.yaml, Morbith.cfg), the data (XDG_DATA_HOME: AppConfig.yaml,
// projects.yaml) and the protection key (TS_PROTECT_KEY_DIR), a named
// shared memory scope (TS_SHM_SCOPE), and a scripted document library in
// place of the bridge's.
//
// ModalDriver: a timer that looks at QApplication::activeModalWidget()
// and, each time another modal window comes on top, hands it to the next
// step the test queued. Steps run from the event loop, never inside a
// modal's own call, so a step may open another modal. A modal that comes up
// with no step left is noted as unexpected and rejected, so no test waits
// on a window nobody answers. The progress overlays come and go by
// themselves and are passed over.
//
// OpenedUrls: what the program asked the desktop to open, through
// QDesktopServices::setUrlHandler; nothing is opened.
//
//   WindowEnvironment env;
//   env.WriteAppConfig("login: {user: alice, autoLogon: true}\n");
//   env.Load();
//   ModalDriver driver;
//   driver.AnswerMessage(QMessageBox::Yes);
//   ... act ...
//   EXPECT_TRUE(Pump([&] { return driver.Finished(); }));
//   EXPECT_THAT(driver.Texts(), ElementsAre("确定移除该文件吗？"));
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "client/framework/tests/ui_test_support.h"
#include "client/quillon/biz/tests/scripted_library.h"
#include "client/quillon/biz/tests/web_site.h"
#include "client/quillon/bridge/wyvrel_lib.h"
#include "client/quillon/ui/quillon_application.h"
#include "testing/shm_scope.h"
#include "testing/temp_dir.h"

namespace quillon_test {

// The test program's application, made on first use.
quillon::TQuillonApplication* App();

// Runs the UI thread's events until `done`, for `limit` at most.
inline bool Pump(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return ts_client_test::PumpUntil(done, limit);
}
// Runs the UI thread's events for `time`.
void PumpFor(std::chrono::milliseconds time);

class WindowEnvironment {
 public:
  WindowEnvironment();
  // Waits a bounded time for the program's background threads, which may
  // still call the library, before the library goes.
  ~WindowEnvironment();
  WindowEnvironment(const WindowEnvironment&) = delete;
  WindowEnvironment& operator=(const WindowEnvironment&) = delete;

  ScriptedLibrary& library() { return library_; }
  ts_testing::FakePlatform& fake() { return WebSite::Get().fake(); }

  // The program's folder, as the program sees it (ts_platform::ExecutableDir).
  const std::string& ProgramDir() const { return program_dir_; }
  // The client's data folder (the project manager's, "Quillon").
  std::string DataDir() const;

  void WriteConfig(const std::string& yaml);      // Config.yaml
  void WriteAppConfig(const std::string& yaml);   // AppConfig.yaml
  void WriteProjects(const std::string& yaml);    // projects.yaml
  std::string AppConfigBytes() const;
  // Loads both settings files into the process's settings holder.
  void Load();

 private:
  ts_testing::TempDir dir_;
  ts_testing::ShmScope shm_scope_{"ui"};
  std::string program_dir_;
  ScriptedLibrary library_;
  quillon::TWyvrelLib lib_{&library_};
};

class ModalDriver : public QObject {
 public:
  using Step = std::function<void(QWidget* modal)>;
  static constexpr int kTickMs = 10;

  ModalDriver();
  ~ModalDriver() override;

  // The next modal window on top goes to `step`.
  ModalDriver& Then(Step step);
  // The next modal window is a message box: its text is noted and `button`
  // pressed.
  ModalDriver& AnswerMessage(QMessageBox::StandardButton button = QMessageBox::Ok);

  // Every queued step has run; a modal that came back on top and closed
  // before its turn wants no step.
  bool Finished() const;
  // The texts of the message boxes answered, in order.
  std::vector<QString> Texts() const { return texts_; }
  // What came up with no step left: a box's text, else the window's title.
  std::vector<QString> Unexpected() const { return unexpected_; }

 private:
  void Tick();
  void Run(QWidget* modal);

  QTimer timer_;
  QPointer<QWidget> top_;  // the modal on top at the last tick
  // The modals whose step waits in the event queue.
  std::vector<QPointer<QWidget>> queued_;
  std::deque<Step> steps_;
  int running_ = 0;
  std::vector<QString> texts_, unexpected_;
};

class OpenedUrls : public QObject {
  Q_OBJECT

 public:
  // Takes over the schemes, "http" and "https" unless told, for its life.
  explicit OpenedUrls(QStringList schemes = {QStringLiteral("http"), QStringLiteral("https")});
  ~OpenedUrls() override;

  std::vector<QUrl> Urls() const;

 public slots:
  void Open(const QUrl& url);

 private:
  QStringList schemes_;
  mutable std::mutex mutex_;
  std::vector<QUrl> urls_;
};

// What a message box or a window says: its text, else its title.
QString ModalText(QWidget* modal);

}  // namespace quillon_test
