#include "morbith/upgrade_observable.h"

#include "client/framework/ui_dispatch.h"

namespace {

template <class Slot, class... Values>
void Post(const Slot& slot, Values... values) {
  if (slot) ts_client::PostToUi([slot, values...] { slot(values...); });
}

}  // namespace

void TUpgradeObservable::FireUpdateBegin(const std::string& aMsg) const { Post(UpdateBegin, aMsg); }

void TUpgradeObservable::FireUpdateInfo(const std::string& aMsg) const { Post(UpdateInfo, aMsg); }

void TUpgradeObservable::FireOccurError(const std::string& aError) const {
  Post(OccurError, aError);
}

void TUpgradeObservable::FireUpdateStatus(int64_t aMaxByte, int64_t aCurrByte) const {
  Post(UpdateStatus, aMaxByte, aCurrByte);
}
