// TFormGoodFlag: how a background job learns that the form it reports to
// is gone. The form makes one, hands it to its jobs, and marks it in its
// destructor; a job's completion step asks before it touches the form.
//
//   IFormGoodFlag flag = TFormGoodFlag::Create();        // in the form
//   queue->ExecProgress(work, [flag, this] {
//     if (!flag->IsFormDestroyed()) Fill();
//   });
//   ~TMyForm() { flag->FormDestroyed(); }
#pragma once

#include <atomic>
#include <memory>

#include "client/framework/arc.h"

namespace quillon {

class TFormGoodFlag;
using IFormGoodFlag = std::shared_ptr<TFormGoodFlag>;

class TFormGoodFlag : public TArcObject {
 public:
  static IFormGoodFlag Create() { return IFormGoodFlag(new TFormGoodFlag()); }

  void FormDestroyed() { destroyed_.store(true, std::memory_order_release); }
  bool IsFormDestroyed() const { return destroyed_.load(std::memory_order_acquire); }

 private:
  TFormGoodFlag() = default;
  std::atomic<bool> destroyed_{false};
};

}  // namespace quillon
