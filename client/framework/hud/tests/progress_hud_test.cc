/*
 * Runs real overlays over real widgets and checks their geometry, their dimming, the order of
 * steps, refusals, exceptions and log lines. A call with a dialog overlay returns after its
 * completion, so those tests read their results right after the call and keep a watchdog against a
 * hang. A call with a control overlay returns while the job runs, so those tests pump the event
 * loop until a condition holds. The fixture swaps the program's exception handler for one that
 * records messages, and it waits for background threads after each test.
 */
#include "client/framework/hud/progress_hud.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/framework/background_threads.h"
#include "client/framework/hud/control_progress_hud.h"
#include "client/framework/hud/dialog_progress_hud.h"
#include "client/framework/hud/ui_exception.h"
#include "client/framework/log_front.h"
#include "client/framework/tests/log_test_support.h"
#include "client/framework/tests/ui_test_support.h"
#include "testing/file_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The mean brightness (0 to 255) of a part of a picture.
double Brightness(const QImage& image, const QRect& part) {
  // QRect's right() and bottom() lie inside the rectangle, hence the <= in both loops: QRect(5, 5,
  // 60, 40) covers x 5 to 64 and y 5 to 44, 2400 pixels. An empty rectangle gives 0. The part must
  // lie within the image.
  double sum = 0;
  int n = 0;
  for (int y = part.top(); y <= part.bottom(); ++y)
    for (int x = part.left(); x <= part.right(); ++x, ++n) sum += qGray(image.pixel(x, y));
  return n ? sum / n : 0;
}

// Sets a flag when any dialog is shown, for the worker to read.
class DialogShownWatch : public QObject {
 public:
  std::atomic<bool> shown{false};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Installed on the application, the filter sees the events of its objects on the UI thread;
    // returning false lets them go on to their receivers.
    if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched)) shown = true;
    return false;
  }
};

class ProgressHudTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A process can have just one QApplication at a time, so the tests of the suite share it.
    app_ = ts_client_test::MakeTestApplication<QApplication>("client_hud_test");
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    // The default handler would open a modal error box and stop the test there; this one records
    // the message instead.
    ts_client::SetUiExceptionHandler([this](std::exception_ptr e) {
      handled_.push_back(ts_client::ExceptionMessage(e));
    });
  }
  void TearDown() override {
    // The handler captures this fixture, so it has to go before the fixture does.
    ts_client::SetUiExceptionHandler(nullptr);
    // The event loop is pumped during the wait so that steps queued for the UI thread can still
    // run.
    EXPECT_TRUE(Pump([] { return ts_client::RunningBackgroundThreads() == 0; }));
    EXPECT_TRUE(ts_client::WaitForBackgroundThreads(1000ms));
  }

  static bool Pump(const std::function<bool()>& done) { return ts_client_test::PumpUntil(done); }

  // A white window at a known place, on screen.
  static std::unique_ptr<QWidget> MakeForm() {
    auto form = std::make_unique<QWidget>();
    // White gives the brightness checks a known, bright starting point.
    form->setStyleSheet("background: white;");
    form->setAutoFillBackground(true);
    form->setGeometry(120, 90, 420, 260);
    form->show();
    Pump([&] { return form->isVisible(); });
    return form;
  }

  // A watchdog for a call that shows a modal overlay: takes the overlay
  // down should the job not end by itself in time.
  struct Watchdog {
    // Filled by the init procedure, before the overlay is shown. While it is empty, a timeout just
    // sets fired.
    IProgressHudPtr hud;
    bool fired = false;
    QTimer timer;
    Watchdog() {
      timer.setSingleShot(true);
      // The overlay's modal loop delivers timer events too, so this runs while the ProgressHud
      // call is still blocked. The lambda captures this, so a Watchdog must stay where it was
      // made.
      QObject::connect(&timer, &QTimer::timeout, [this] {
        fired = true;
        if (hud) hud->Hide();
      });
      timer.start(5000);
    }
  };

  static QApplication* app_;
  std::vector<std::string> handled_;
};

QApplication* ProgressHudTest::app_ = nullptr;

TEST_F(ProgressHudTest, FormCoverHasItsFrameGeometryAndIsUpBeforeTheJobStarts) {
  auto form = MakeForm();
  DialogShownWatch watch;
  app_->installEventFilter(&watch);
  Watchdog dog;
  std::atomic<bool> up_when_started{false};
  QRect cover_frame;
  bool modal = false;
  double form_light = 0, cover_light = 0;
  int box_width = 0;
  float opacity = 0;
  bool completed = false;
  // The procedures may capture locals by reference because a call with a dialog overlay returns
  // after the completion has run.
  TProgressUtils::ProgressHud(
      form.get(), "正在加载…", false, nullptr,
      [&](const IProgressHudPtr& hud) { dog.hud = hud; },
      [&](const IProgressHudPtr& hud, const IUiQueue& ui) {
        // Read on the worker thread as the job's first act, so it tells whether the dialog's show
        // event came before the job.
        up_when_started = watch.shown.load();
        // Widgets may be touched on the UI thread only, so the job queues the measuring there. The
        // checks after the call rely on this step having run while the dialog was still up.
        ui->Queue([&, hud] {
          auto* dialog = std::dynamic_pointer_cast<TDialogProgressHud>(hud)->Form();
          cover_frame = dialog->frameGeometry();
          modal = dialog->isModal();
          // Away from the centre box: the corner of the form.
          const QRect corner(5, 5, 60, 40);
          form_light = Brightness(form->grab().toImage(), corner);
          cover_light = Brightness(dialog->grab().toImage(), corner);
          const auto& controls = std::dynamic_pointer_cast<TDialogProgressHud>(hud)->HudControls();
          box_width = controls->Content()->width();
          opacity = controls->Bround()->Opacity();
        });
      },
      [&](const IProgressHudPtr&, bool) { completed = true; });
  app_->removeEventFilter(&watch);

  EXPECT_FALSE(dog.fired);
  EXPECT_TRUE(completed);
  EXPECT_TRUE(up_when_started);
  EXPECT_EQ(cover_frame, form->frameGeometry());
  EXPECT_TRUE(modal);
  EXPECT_EQ(box_width, THudControls::kTextBoxWidth);
  EXPECT_FLOAT_EQ(opacity, 0.2f);
  EXPECT_GT(form_light, 250);
  // Black at 0.2 over white comes to about 204, some 51 below the form, so a margin of 30 leaves
  // room for rounding.
  EXPECT_LT(cover_light, form_light - 30) << "the cover does not dim the form";
  // The watchdog still holds the overlay object here, so its dialog can be seen to be gone after
  // the call.
  EXPECT_TRUE(dog.hud && !std::dynamic_pointer_cast<TDialogProgressHud>(dog.hud)->Form());
}

TEST_F(ProgressHudTest, WithoutTargetTheDialogIsSmallAndCentred) {
  Watchdog dog;
  QRect frame;
  TProgressUtils::ProgressHud(
      nullptr, "", false, nullptr, [&](const IProgressHudPtr& hud) { dog.hud = hud; },
      [&](const IProgressHudPtr& hud, const IUiQueue& ui) {
        ui->Queue([&, hud] {
          frame = std::dynamic_pointer_cast<TDialogProgressHud>(hud)->Form()->frameGeometry();
        });
      },
      nullptr);
  EXPECT_FALSE(dog.fired);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(frame.size(), QSize(TDialogProgressHud::kWidth, TDialogProgressHud::kHeight));
  // The width of 251 is odd, so the integer division matters: on a screen 1920 wide starting at 0,
  // the left edge is 834.
  EXPECT_EQ(frame.left(), screen.left() + (screen.width() - TDialogProgressHud::kWidth) / 2);
  EXPECT_EQ(frame.top(), screen.top() + (screen.height() - TDialogProgressHud::kHeight) / 2);
}

TEST_F(ProgressHudTest, TargetsThatAreRefusedRunNothing) {
  auto form = MakeForm();
  auto* scroll = new QScrollArea(form.get());
  auto* edit = new QTextEdit(form.get());
  // Without a parent this is a window as well, so the case fails if PickHud asks isWindow() before
  // it looks for a scroll area.
  auto top_scroll = std::make_unique<QScrollArea>();
  QObject not_a_widget;
  struct Case {
    const char* name;
    QObject* target;
    const char* message;
  };
  const Case cases[] = {
      {"a scroll area", scroll, ts_client::kHudScrollBoxMessage},
      {"a text edit, which scrolls", edit, ts_client::kHudScrollBoxMessage},
      {"a scroll area as a window", top_scroll.get(), ts_client::kHudScrollBoxMessage},
      {"an object that is no widget", &not_a_widget, ts_client::kNoHudMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each case, so that a dialog made before the refusal would show up as an
    // extra top-level widget.
    const auto windows = QApplication::topLevelWidgets().size();
    bool ran = false;
    try {
      // All three procedures set the same flag, so it also proves that the refusal comes before
      // the init step.
      TProgressUtils::ProgressHud(
          c.target, "x", false, nullptr, [&](const IProgressHudPtr&) { ran = true; },
          [&](const IProgressHudPtr&, const IUiQueue&) { ran = true; },
          [&](const IProgressHudPtr&, bool) { ran = true; });
      ADD_FAILURE() << "not refused";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_EQ(ts_client::RunningBackgroundThreads(), 0u);
  }
}

TEST_F(ProgressHudTest, ControlCoverBlocksOnlyItsControlWhileTheJobRuns) {
  auto form = MakeForm();
  auto* panel = new QWidget(form.get());
  panel->setGeometry(10, 10, 300, 200);
  panel->setAutoFillBackground(true);
  auto* button = new QPushButton("按钮", panel);
  button->setGeometry(5, 5, 80, 30);
  auto* outside = new QPushButton("外面", form.get());
  outside->setGeometry(320, 10, 80, 30);
  panel->show();
  outside->show();
  const double before = Brightness(panel->grab().toImage(), QRect(100, 150, 40, 40));

  // The test sets this while the worker polls it, hence the atomic; completed is written on the UI
  // thread, where the test itself runs, and needs none.
  std::atomic<bool> release{false};
  IProgressHudPtr shown;
  bool completed = false;
  TProgressUtils::ProgressHud(
      panel, "正在保存", false, nullptr, [&](const IProgressHudPtr& hud) { shown = hud; },
      [&](const IProgressHudPtr&, const IUiQueue&) {
        // Keeps the job running while the cover is examined; the deadline ends it should release
        // not be set in time.
        const auto end = Clock::now() + 5s;
        while (!release && Clock::now() < end) std::this_thread::sleep_for(1ms);
      },
      [&](const IProgressHudPtr&, bool) { completed = true; });

  // Back at once, the job still running.
  ASSERT_FALSE(completed);
  const auto& controls = std::dynamic_pointer_cast<TControlProgressHud>(shown)->HudControls();
  ASSERT_TRUE(controls->IsBuilt());
  // The cover is a child of the panel, so its geometry is in the panel's own coordinates and has
  // to match rect(), not the panel's geometry().
  EXPECT_EQ(controls->Root()->geometry(), panel->rect());
  EXPECT_TRUE(controls->Root()->isVisible());
  EXPECT_FLOAT_EQ(controls->Bround()->Opacity(), 0.1f);
  EXPECT_EQ(controls->Content()->width(), THudControls::kTextBoxWidth);
  EXPECT_EQ(controls->Text()->text(), QString("正在保存"));
  // childAt names the widget that a click at that point would reach. The button under the cover
  // must not be found, while the one outside the panel must be.
  EXPECT_NE(panel->childAt(button->geometry().center()), button);
  EXPECT_EQ(form->childAt(outside->geometry().center()), outside);
  // Black at 0.1 takes about a tenth away, for example 240 down to 216, so a margin of 10
  // suffices.
  EXPECT_LT(Brightness(panel->grab().toImage(), QRect(100, 150, 40, 40)), before - 10);
  // A visible widget gets its resize event within resize(), so the cover has already followed on
  // the next line, without pumping.
  panel->resize(340, 220);
  EXPECT_EQ(controls->Root()->geometry(), panel->rect());

  release = true;
  // The completion procedure runs before Hide, so completed alone would end the wait while the
  // cover might still be up.
  EXPECT_TRUE(Pump([&] { return completed && !controls->IsBuilt(); }));
  EXPECT_EQ(panel->childAt(button->geometry().center()), button);
}

TEST_F(ProgressHudTest, BoxWidthAndOpacityFollowTheMessageAndTheTarget) {
  QWidget owner;
  THudControls controls;
  controls.Build(&owner);
  // These are the values straight after Build, before a text or an opacity has been set.
  EXPECT_EQ(controls.Content()->size(),
            QSize(THudControls::kBuiltBoxWidth, THudControls::kBoxHeight));
  EXPECT_FLOAT_EQ(controls.Bround()->Opacity(), THudControls::kBuiltOpacity);
  struct Case {
    const char* text;
    int width;
    bool text_shown;
  };
  // The empty text sits between two others to show that the box narrows to the spinner's 50 and
  // widens again.
  const Case cases[] = {{"正在加载", 150, true}, {"", 50, false}, {"x", 150, true}};
  for (const Case& c : cases) {
    controls.SetText(QString::fromUtf8(c.text));
    EXPECT_EQ(controls.Content()->width(), c.width) << c.text;
    // The owner is never shown, so isVisible() would be false throughout; isVisibleTo asks whether
    // the label would show if the box did.
    EXPECT_EQ(controls.Text()->isVisibleTo(controls.Content()), c.text_shown) << c.text;
  }
  controls.SetBackgroundOpacity(0.1f);
  EXPECT_FLOAT_EQ(controls.Bround()->Opacity(), 0.1f);
  controls.Reset();
  EXPECT_FALSE(controls.IsBuilt());
  // Checked without pumping, so Reset has to delete the widgets at once and not leave them to the
  // event loop.
  EXPECT_TRUE(owner.children().isEmpty());
  controls.SetText("after");  // nothing, and no crash
}

TEST_F(ProgressHudTest, ACompletionThatThrowsStillTakesTheOverlayDown) {
  auto form = MakeForm();
  auto* panel = new QWidget(form.get());
  panel->setGeometry(10, 10, 200, 100);
  struct Case {
    const char* name;
    QObject* target;
  };
  // The dialog case is over when the call returns; the control case finishes later, in the Pump
  // below.
  const Case cases[] = {{"dialog", form.get()}, {"control", panel}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handled_.clear();
    Watchdog dog;
    TProgressUtils::ProgressHud(
        c.target, "x", false, nullptr, [&](const IProgressHudPtr& hud) { dog.hud = hud; },
        nullptr, [](const IProgressHudPtr&, bool) { throw std::runtime_error("完成失败"); });
    // The handler is called after Hide, so once a message has arrived the overlay is already down
    // and the checks below need no further wait.
    EXPECT_TRUE(Pump([&] { return !handled_.empty(); }));
    EXPECT_FALSE(dog.fired);
    EXPECT_EQ(handled_, std::vector<std::string>{"完成失败"});
    // One of the two casts succeeds in each case and selects the check that fits the overlay.
    if (auto dialog = std::dynamic_pointer_cast<TDialogProgressHud>(dog.hud)) {
      EXPECT_EQ(dialog->Form(), nullptr);
    }
    if (auto control = std::dynamic_pointer_cast<TControlProgressHud>(dog.hud)) {
      EXPECT_FALSE(control->HudControls()->IsBuilt());
    }
  }
}

class Job : public IHudProgress {
 public:
  std::vector<std::string> steps;
  void InitHud(const IProgressHudPtr& hud) override {
    steps.push_back("init");
    hud->SetText("由初始化设置");
  }
  void Executing(const IProgressHudPtr&, const IUiQueue&) override { executed = true; }
  void Completion(const IProgressHudPtr&, bool flag) override {
    steps.push_back(flag ? "completion true" : "completion false");
  }
  // Set by Executing on the worker and read by the test; steps is touched on the UI thread alone
  // and needs no lock.
  std::atomic<bool> executed{false};
};

TEST_F(ProgressHudTest, AJobObjectGetsItsStepsAndTheCancelableFlag) {
  auto form = MakeForm();
  auto* panel = new QWidget(form.get());
  panel->setGeometry(10, 10, 200, 100);
  auto job = std::make_shared<Job>();
  // Passing true here is what makes the last step read "completion true"; a plain completion
  // procedure would get false.
  TProgressUtils::ProgressHud(panel, "消息", true, nullptr, job);
  EXPECT_TRUE(Pump([&] { return job->steps.size() == 2; }));
  EXPECT_TRUE(job->executed);
  // The message given to the call comes after what the init step set.
  EXPECT_EQ(job->steps, (std::vector<std::string>{"init", "completion true"}));
}

TEST_F(ProgressHudTest, FreeingAShownOverlayIsLogged) {
  ts_client_test::LogFolders folders;
  // Sends the log to a file at a level that takes in Error lines, so the test can read them back.
  TLog::LoadConfig({"-LogToMode", "File", "-LogOutLevel", "Debug"});
  auto form = MakeForm();
  auto* panel = new QWidget(form.get());
  panel->setGeometry(10, 10, 200, 100);

  auto control = TControlProgressHud::Create(panel, 0.1f);
  control->Show(nullptr);
  ASSERT_TRUE(control->HudControls()->IsBuilt());
  // A QPointer turns null when its widget is deleted, which shows that dropping the overlay took
  // the cover with it.
  QPointer<QWidget> cover = control->HudControls()->Root();
  control.reset();
  EXPECT_TRUE(cover.isNull());

  auto dialog = TDialogProgressHud::Create(form.get(), 0.2f);
  Watchdog dog;
  dog.hud = dialog;
  QPointer<QDialog> window;
  // The procedure empties both shared pointers, so the call goes through a plain pointer. Nothing
  // may use it after the second reset.
  TDialogProgressHud* raw = dialog.get();
  raw->Show([&] {
    window = raw->Form();
    dog.hud.reset();
    dialog.reset();  // the last holder, while the window is up
  });
  EXPECT_FALSE(dog.fired);
  // The window may be deleted from the event loop after Show has returned, so this one is waited
  // for.
  EXPECT_TRUE(Pump([&] { return window.isNull(); }));

  // The path is asked for and the file read while the configuration set above is still in force.
  const std::string log = ts_testing::ReadBytes(TLog::LogFilePath());
  TLog::LoadConfig({});
  // Neither message is contained in the other, so each search proves a line of its own.
  EXPECT_NE(log.find("\tError\tProgressHud 没有结束"), std::string::npos) << log;
  EXPECT_NE(log.find("\tError\tProgressHud 对话框，没有结束"), std::string::npos) << log;
}

}  // namespace
