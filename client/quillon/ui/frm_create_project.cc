// A stand-in until the project form lands: every showing is closed at once.
#include "client/quillon/ui/frm_create_project.h"

namespace quillon {

CVariant TFrmCreateProject::DoCreateProject(QWidget*) { return CVariant(); }

CVariant TFrmCreateProject::DoModifyProject(const CVariant&, QWidget*) { return CVariant(); }

void TFrmCreateProject::DoViewProject(const CVariant&, QWidget*) {}

}  // namespace quillon
