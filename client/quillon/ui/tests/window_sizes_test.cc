// Every window of the client at its client size.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "client/quillon/ui/frm_create_cloud_library.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/progress_form.h"
#include "client/quillon/ui/tests/window_test_support.h"

namespace quillon {
namespace {

TEST(WindowSizesTest, EachWindowHasItsClientSize) {
  quillon_test::WindowEnvironment env;
  struct Case {
    const char* window;
    std::function<std::unique_ptr<QWidget>()> make;
    QSize size;
  };
  const Case cases[] = {
      {"TFrmMain", [] { return std::make_unique<TFrmMain>(TFrmMainForms{}); }, {910, 610}},
      {"TProgressForm", [] { return std::make_unique<TProgressForm>(); }, {255, 81}},
      {"TfrmCreateCloudLibrary", [] { return std::make_unique<TfrmCreateCloudLibrary>(); },
       {444, 227}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QWidget> window = c.make();
    window->show();
    EXPECT_EQ(window->size(), c.size) << c.window;
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint) << c.window;
  }
}

}  // namespace
}  // namespace quillon
