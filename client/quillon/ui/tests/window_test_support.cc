#include "client/quillon/ui/tests/window_test_support.h"

#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "client/framework/background_threads.h"
#include "client/framework/hud/hud_widgets.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/ui/wyvrel_access.h"
#include "platform/paths.h"
#include "testing/file_bytes.h"

namespace quillon_test {

namespace {

using namespace std::chrono_literals;

// The overlays of the progress queue, which take themselves down.
bool IsOverlay(QWidget* modal) {
  // The cover is no Q_OBJECT class, so findChild cannot tell it.
  for (QWidget* child : modal->findChildren<QWidget*>())
    if (dynamic_cast<ts_client::THudCover*>(child)) return true;
  return false;
}

quillon::TQuillonApplication* application = nullptr;

// Deletes the application after the last test, before the program's
// static objects go.
class ApplicationEnvironment : public testing::Environment {
 public:
  void TearDown() override {
    delete application;
    application = nullptr;
  }
};

const testing::Environment* const kApplicationEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

quillon::TQuillonApplication* App() {
  if (!application) {
    WebSite::Get();  // before anything reads the endpoints
    application =
        ts_client_test::MakeTestApplication<quillon::TQuillonApplication>("quillon_ui_test");
  }
  return application;
}

void PumpFor(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  Pump([&] { return std::chrono::steady_clock::now() >= end; }, time + 1s);
}

WindowEnvironment::WindowEnvironment() : program_dir_(dir_.Sub("program")) {
  App();
  std::filesystem::create_directories(program_dir_);
  ts_platform::SetExecutablePathForTesting(program_dir_ + "/Quillon");
  ::setenv("XDG_DATA_HOME", dir_.Sub("data").c_str(), 1);
  ::setenv("TS_PROTECT_KEY_DIR", dir_.Sub("key").c_str(), 1);
  quillon::ProjectManager().Init("Quillon");
  quillon::SetWyvrelLib(&lib_);
  Load();
}

WindowEnvironment::~WindowEnvironment() {
  Pump([] { return ts_client::RunningBackgroundThreads() == 0; });
  ts_client::WaitForBackgroundThreads(5s);
  quillon::SetWyvrelLib(nullptr);
  ::unsetenv("TS_PROTECT_KEY_DIR");
  ::unsetenv("XDG_DATA_HOME");
  ts_platform::SetExecutablePathForTesting("");
}

std::string WindowEnvironment::DataDir() const { return quillon::ProjectManager().GetDataDir(); }

void WindowEnvironment::WriteConfig(const std::string& yaml) {
  ts_testing::WriteBytes(program_dir_ + "/Config.yaml", yaml);
}

void WindowEnvironment::WriteAppConfig(const std::string& yaml) {
  std::filesystem::create_directories(DataDir());
  ts_testing::WriteBytes(DataDir() + "/AppConfig.yaml", yaml);
}

void WindowEnvironment::WriteProjects(const std::string& yaml) {
  std::filesystem::create_directories(DataDir());
  ts_testing::WriteBytes(DataDir() + "/projects.yaml", yaml);
}

std::string WindowEnvironment::AppConfigBytes() const {
  return ts_testing::ReadBytes(DataDir() + "/AppConfig.yaml");
}

void WindowEnvironment::Load() { quillon::AppConfig().Load(); }

ModalDriver::ModalDriver() {
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_.start(kTickMs);
}

ModalDriver::~ModalDriver() { timer_.stop(); }

ModalDriver& ModalDriver::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

ModalDriver& ModalDriver::AnswerMessage(QMessageBox::StandardButton button) {
  return Then([this, button](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
      unexpected_.push_back(QStringLiteral("not a message box: ") + ModalText(modal));
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    texts_.push_back(box->text());
    if (QAbstractButton* pressed = box->button(button)) {
      pressed->click();
    } else {
      unexpected_.push_back(QStringLiteral("no such button on: ") + box->text());
      box->reject();
    }
  });
}

void ModalDriver::Tick() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == top_) return;
  top_ = modal;
  if (!modal || !modal->isVisible() || IsOverlay(modal)) return;
  // From the event loop, so that the step may open a modal of its own.
  QPointer<QWidget> target(modal);
  queued_.push_back(target);
  QMetaObject::invokeMethod(
      this,
      [this, target] {
        queued_.erase(std::find(queued_.begin(), queued_.end(), target));
        // A modal that closed meanwhile (its step closed it, after a box
        // over it had gone) wants nothing more.
        if (!target || !target->isVisible()) return;
        ++running_;
        Run(target);
        --running_;
      },
      Qt::QueuedConnection);
}

bool ModalDriver::Finished() const {
  if (!steps_.empty() || running_ != 0) return false;
  for (const QPointer<QWidget>& target : queued_)
    if (target && target->isVisible()) return false;
  return true;
}

void ModalDriver::Run(QWidget* modal) {
  if (steps_.empty()) {
    unexpected_.push_back(ModalText(modal));
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
    return;
  }
  Step step = std::move(steps_.front());
  steps_.pop_front();
  step(modal);
}

OpenedUrls::OpenedUrls(QStringList schemes) : schemes_(std::move(schemes)) {
  for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "Open");
}

OpenedUrls::~OpenedUrls() {
  for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}

std::vector<QUrl> OpenedUrls::Urls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return urls_;
}

void OpenedUrls::Open(const QUrl& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  urls_.push_back(url);
}

QString ModalText(QWidget* modal) {
  if (auto* box = qobject_cast<QMessageBox*>(modal)) return box->text();
  return modal->windowTitle();
}

}  // namespace quillon_test
