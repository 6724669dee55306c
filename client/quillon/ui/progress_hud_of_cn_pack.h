// TProgressHudOfCnPack: the progress window (client/quillon/ui/progress_form.h)
// as an overlay of the progress queue, for the draft builds:
//
//   auto hud = TProgressHudOfCnPack::Create();
//   TProgressUtils::ProgressHud(hud, "正在生成待译稿...", false, nullptr, nullptr,
//       [](const IProgressHudPtr& h, const IUiQueue& ui) { ... ui->Queue([h] {
//           static_cast<TProgressHudOfCnPack&>(*h).UpdateProcess(3, 10); }); },
//       nullptr);
//
// Show puts the window up with the title and the maximum 100, runs its
// procedure and returns without waiting for the job.
#pragma once

#include <QString>

#include <memory>

#include "client/framework/arc.h"
#include "client/framework/hud/progress_hud.h"

namespace quillon {

class TProgressHudOfCnPack;
using IProgressHudOfCnPack = std::shared_ptr<TProgressHudOfCnPack>;

class TProgressHudOfCnPack : public TArcObject, public IProgressHud {
 public:
  static IProgressHudOfCnPack Create() { return IProgressHudOfCnPack(new TProgressHudOfCnPack()); }

  void Show(TProc aProc) override;
  void Hide() override;
  void SetText(const QString& aText) override;

  void UpdateProcess(int aCurrent, int aMax);
  void UpdateSubTitle(const QString& aText);
  void HideSubTitle();

  const QString& Text() const { return text_; }

 private:
  TProgressHudOfCnPack() = default;
  QString text_;
};

}  // namespace quillon
