// Every window of the client at its client size.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "client/quillon/ui/create_project_popup_form.h"
#include "client/quillon/ui/final_build_option_form.h"
#include "client/quillon/ui/fra_login.h"
#include "client/quillon/ui/frm_create_cloud_library.h"
#include "client/quillon/ui/frm_create_project.h"
#include "client/quillon/ui/frm_export.h"
#include "client/quillon/ui/frm_help.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/frm_select_project_lib.h"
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
      {"TfrmCreateCloudLibrary",
       [] { return std::make_unique<TfrmCreateCloudLibrary>(); },
       {444, 227}},
      {"TFrmExport", [] { return std::make_unique<TFrmExport>(CVariant::NewMap()); }, {619, 502}},
      {"TFrmSelectProjectLib",
       [] { return std::make_unique<TFrmSelectProjectLib>(CVariant::NewMap()); },
       {530, 291}},
      {"TCreateProjectPopupForm",
       [] {
         return std::make_unique<TCreateProjectPopupForm>(CVariant::NewMap(),
                                                          TCreateProjectPopupForm::kTermLibs);
       },
       {532, 480}},
      {"TFraLogin", [] { return std::make_unique<TFraLogin>(); }, {418, 330}},
      {"TFrmCreateProject",
       [] {
         return std::make_unique<TFrmCreateProject>(TFrmCreateProject::kCreate,
                                                    TFrmCreateProject::NewProject());
       },
       {530, 246}},
      {"TFinalBuildOptionForm",
       [] { return std::make_unique<TFinalBuildOptionForm>(CVariant::NewMap()); },
       {495, 274}},
      {"TFrmHelp", [] { return std::make_unique<TFrmHelp>(); }, {619, 258}},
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
