// The client sizes of the sign-in dialog, the project form, the final-draft
// options and the help window, as the windows come up.
#include <gtest/gtest.h>

#include <QDialog>

#include <functional>
#include <memory>

#include "client/quillon/ui/final_build_option_form.h"
#include "client/quillon/ui/fra_login.h"
#include "client/quillon/ui/frm_create_project.h"
#include "client/quillon/ui/frm_help.h"
#include "client/quillon/ui/tests/window_test_support.h"

namespace quillon {
namespace {

TEST(FormSizesTest, EachWindowComesUpFramelessAtItsClientSize) {
  quillon_test::WindowEnvironment env;
  struct Case {
    const char* window;
    std::function<QDialog*()> make;
    QSize size;
  };
  const Case cases[] = {
      {"TFraLogin", [] { return new TFraLogin; }, {418, 330}},
      {"TFrmCreateProject",
       [] {
         return new TFrmCreateProject(TFrmCreateProject::kCreate, TFrmCreateProject::NewProject());
       },
       {530, 246}},
      {"TFinalBuildOptionForm",
       [] { return new TFinalBuildOptionForm(CVariant::NewMap()); },
       {495, 274}},
      {"TFrmHelp", [] { return new TFrmHelp; }, {619, 258}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QDialog> window(c.make());
    window->show();
    ASSERT_TRUE(quillon_test::Pump([&] { return window->isVisible(); })) << c.window;
    EXPECT_EQ(window->frameGeometry().size(), c.size) << c.window;
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint) << c.window;
    EXPECT_TRUE(window->isModal()) << c.window;
  }
}

}  // namespace
}  // namespace quillon
