/*
 * Shares one 64-bit value between processes through named shared memory. Each access goes through
 * Slot, which gives null while the memory is closed or too small; Write then does nothing and Read
 * returns false. Open or OpenOrCreate must succeed first.
 */
#include "tessarin/common/heartbeat.h"

#include "platform/shm.h"

namespace tessarin {

namespace {

constexpr size_t kHeartbeatSize = 8;

int64_t* Slot(const ts_platform::SharedMemory& shm) {
  if (!shm.is_open() || shm.size() < kHeartbeatSize) return nullptr;
  return static_cast<int64_t*>(shm.data());  // page-aligned
}

// A record too small for the value is as good as none.
bool KeepIfUsable(ts_platform::SharedMemory* shm, ts_platform::ShmResult result) {
  if (result == ts_platform::ShmResult::kOk && Slot(*shm)) return true;
  // Closing here keeps a mapping that is too small from staying held.
  shm->Close();
  return false;
}

}  // namespace

HeartbeatRecord::HeartbeatRecord() : shm_(std::make_unique<ts_platform::SharedMemory>()) {}

// Defined here because unique_ptr needs the complete SharedMemory to delete it, and the header
// only declares that type.
HeartbeatRecord::~HeartbeatRecord() = default;

bool HeartbeatRecord::OpenOrCreate() {
  return KeepIfUsable(shm_.get(), shm_->OpenOrCreate(kHeartbeatName, kHeartbeatSize));
}

bool HeartbeatRecord::Open() { return KeepIfUsable(shm_.get(), shm_->Open(kHeartbeatName)); }

void HeartbeatRecord::Close() { shm_->Close(); }

bool HeartbeatRecord::is_open() const { return Slot(*shm_) != nullptr; }

void HeartbeatRecord::Write(int64_t value) {
  // The release store pairs with the acquire load in Read.
  if (int64_t* slot = Slot(*shm_)) __atomic_store_n(slot, value, __ATOMIC_RELEASE);
}

bool HeartbeatRecord::Read(int64_t* value) const {
  const int64_t* slot = Slot(*shm_);
  if (!slot) return false;
  *value = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  return true;
}

}  // namespace tessarin
