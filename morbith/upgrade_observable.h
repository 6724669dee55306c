// TUpgradeObservable: the download's five events, each fired only when
// its slot is set. The slots are set on the UI thread before the worker
// starts; the worker fires, and each event is posted to the UI thread
// with its values copied (client/framework/ui_dispatch.h), never waited
// for: a window that joins the worker as it closes can never deadlock
// with it. The slots run there in the order fired.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

using TUpdateBegin = std::function<void(const std::string& aMsg)>;
using TUpdateinfo = std::function<void(const std::string& aMsg)>;
using TOccurError = std::function<void(const std::string& aError)>;
using TUpdateStatus = std::function<void(int64_t aMaxByte, int64_t aCurrByte)>;
using TUpdateEnd = std::function<void(const std::string& aMsg)>;

class TUpgradeObservable {
 public:
  TUpdateBegin UpdateBegin;
  TUpdateinfo UpdateInfo;
  TOccurError OccurError;
  TUpdateStatus UpdateStatus;
  TUpdateEnd UpdateEnd;  // never fired

  // From the worker.
  void FireUpdateBegin(const std::string& aMsg) const;
  void FireUpdateInfo(const std::string& aMsg) const;
  void FireOccurError(const std::string& aError) const;
  void FireUpdateStatus(int64_t aMaxByte, int64_t aCurrByte) const;
};
