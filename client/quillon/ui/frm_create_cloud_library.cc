#include "client/quillon/ui/frm_create_cloud_library.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "client/quillon/biz/lang_utils.h"
#include "client/quillon/biz/log_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/bridge/bridge_error.h"
#include "client/quillon/ui/form_widgets.h"
#include "client/quillon/ui/wyvrel_access.h"

namespace quillon {

namespace {

constexpr char kNoLanguage[] = "语种未选择";

QString LanguageCaption(const CVariant& project, const char* key) {
  return QString::fromStdString(
      TLangUtils::CnCaptionFromLcid(VarAsInt32(VarItem(project, key)), kNoLanguage));
}

// Enables the button after each key release in the edit, as the user types.
class TKeyReleaseWatch : public QObject {
 public:
  TKeyReleaseWatch(QObject* parent, std::function<void()> proc)
      : QObject(parent), proc_(std::move(proc)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) proc_();
    return false;
  }

 private:
  std::function<void()> proc_;
};

}  // namespace

void TfrmCreateCloudLibrary::DoPopup(const CVariant& aProject, QWidget* aParent) {
  TfrmCreateCloudLibrary form(aProject, aParent);
  form.exec();
}

TfrmCreateCloudLibrary::TfrmCreateCloudLibrary(const CVariant& aProject, QWidget* aParent)
    : TFramelessDialog(QStringLiteral("新建语料库"), {kWidth, kHeight}, aParent),
      FMod_Project(aProject) {
  Text1 = TitleBar()->TitleText();
  BtnClose = TitleBar()->CloseButton();
  auto* column = new QVBoxLayout(Body());
  column->setContentsMargins(36, 22, 36, 20);
  column->setSpacing(14);
  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(10);
  fields->setVerticalSpacing(14);
  Text2 = MakeFieldLabel(QStringLiteral("语种："), Body());
  TextLanguage = new QLabel(LanguageCaption(FMod_Project, "orginLang") + QStringLiteral("-") +
                                LanguageCaption(FMod_Project, "transLang"),
                            Body());
  TextLanguage->setFont(Text2->font());
  TextLanguage->setMinimumHeight(kEditHeight);
  Text3 = MakeFieldLabel(QStringLiteral("库名："), Body());
  edtLibraryName = MakeLineEdit(QStringLiteral("请输入语料库名称"), Body());
  fields->addWidget(Text2, 0, 0);
  fields->addWidget(TextLanguage, 0, 1);
  fields->addWidget(Text3, 1, 0);
  fields->addWidget(edtLibraryName, 1, 1);
  fields->setColumnStretch(1, 1);
  column->addLayout(fields);
  column->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnCancel = MakeSecondaryButton(QStringLiteral("取消"), Body());
  btnOk = MakePrimaryButton(QStringLiteral("确定"), Body());
  btnOk->setEnabled(false);
  buttons->addWidget(btnCancel);
  buttons->addSpacing(12);
  buttons->addWidget(btnOk);
  column->addLayout(buttons);

  edtLibraryName->installEventFilter(new TKeyReleaseWatch(this, [this] {
    btnOk->setEnabled(!TrimBlanks(edtLibraryName->text()).isEmpty());
  }));
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
}

void TfrmCreateCloudLibrary::btnOkClick() {
  const std::string name = edtLibraryName->text().toStdString();
  const std::string client_name = VarAsText(VarItem(FMod_Project, "clientName"));
  const int32_t source = TLangUtils::BrenuxLangFromLcid(VarAsInt32(VarItem(FMod_Project, "orginLang")));
  const int32_t target = TLangUtils::BrenuxLangFromLcid(VarAsInt32(VarItem(FMod_Project, "transLang")));
  try {
    WyvrelLib().CreateCloudLib(name, client_name, name, source, target);
  } catch (const EWyvrelError&) {
    // A failed creation shows nothing: the export's list simply lacks it.
  }
  LogManager().LogCreateCloudLibrary(true, name);
  accept();
}

}  // namespace quillon
