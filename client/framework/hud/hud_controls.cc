#include "client/framework/hud/hud_controls.h"

#include <QFont>
#include <QHBoxLayout>

#include <mutex>

namespace {

// The family the overlay's text asks for is not on Linux systems; the CJK
// face that is takes its place wherever the family is named.
void SubstituteFontFamily() {
  static std::once_flag once;
  std::call_once(once, [] {
    QFont::insertSubstitution(QString::fromUtf8(THudControls::kFontFamily),
                              QStringLiteral("Noto Sans CJK SC"));
  });
}

}  // namespace

void THudControls::Build(QWidget* aOwner) {
  Reset();
  SubstituteFontFamily();
  auto* root = new ts_client::THudCover(aOwner);
  root->hide();
  // A style sheet of the owner reaches every widget under it; the cover
  // paints itself.
  root->setStyleSheet(QStringLiteral("background: transparent; color: #303030;"));
  auto* bround = new ts_client::THudDim(root);
  bround->SetOpacity(kBuiltOpacity);
  auto* content = new ts_client::THudBox(root);
  content->setFixedSize(kBuiltBoxWidth, kBoxHeight);
  auto* spinner = new ts_client::THudSpinner(content);
  auto* text = new QLabel(content);
  QFont font(QString::fromUtf8(kFontFamily));
  font.setPixelSize(13);
  text->setFont(font);
  text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  text->setWordWrap(true);
  text->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(spinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
  row->addSpacing(5);
  row->addWidget(text, 1);
  root->SetParts(bround, content);

  controls_ = {root, bround, content, spinner, text};
  root_ = root;
  bround_ = bround;
  content_ = content;
  text_ = text;
}

void THudControls::SetText(const QString& aText) {
  if (!IsBuilt()) return;
  text_->setVisible(!aText.isEmpty());
  content_->setFixedWidth(aText.isEmpty() ? kEmptyBoxWidth : kTextBoxWidth);
  text_->setText(aText);
  root_->Relayout();
}

void THudControls::SetBackgroundOpacity(float aOpacity) {
  if (IsBuilt()) bround_->SetOpacity(aOpacity);
}

void THudControls::Reset() {
  if (root_) root_->setParent(nullptr);
  root_ = nullptr;
  text_ = nullptr;
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    try {
      if (QWidget* control = *it) {
        control->setParent(nullptr);
        delete control;
      }
    } catch (...) {
      // One control that fails to go keeps none of the others.
    }
    *it = nullptr;
  }
  controls_.clear();
  bround_ = nullptr;
  content_ = nullptr;
}
