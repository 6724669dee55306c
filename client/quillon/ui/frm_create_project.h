// TFrmCreateProject, the project form: a project's number and language
// pair, to create, modify or view a project.
#pragma once

#include <QWidget>

#include "client/framework/cvariant.h"

namespace quillon {

class TFrmCreateProject {
 public:
  // Each shows the form modally over `aParent`'s window (else the main
  // window). A new project's map; null when the user closed the form.
  static CVariant DoCreateProject(QWidget* aParent = nullptr);
  // The edited copy of `aProject`; null when the user closed the form.
  static CVariant DoModifyProject(const CVariant& aProject, QWidget* aParent = nullptr);
  // A copy of `aProject`, read-only.
  static void DoViewProject(const CVariant& aProject, QWidget* aParent = nullptr);
};

}  // namespace quillon
