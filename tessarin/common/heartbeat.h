// The heartbeat record: the named shared memory "watch_time_name" of 8
// bytes, one signed 64-bit little-endian value that the agent writes and
// the watcher reads:
//   0  never written (a fresh record);
//   1  the agent has started and served nothing yet;
//   else the time of the agent's latest operation, seconds since 1970 UTC.
// The watcher acts on neither 0 nor 1. The record lives while any process
// holds it, so a watcher that holds it still reads a dead agent's last beat.
//
//   HeartbeatRecord beat;                    // in the agent
//   if (beat.OpenOrCreate()) beat.Write(tessarin::kHeartbeatStarted);
//   ...
//   beat.Write(time(nullptr));               // at every operation
#pragma once

#include <cstdint>
#include <memory>

namespace ts_platform {
class SharedMemory;
}

namespace tessarin {

constexpr char kHeartbeatName[] = "watch_time_name";
constexpr int64_t kHeartbeatUnwritten = 0;
constexpr int64_t kHeartbeatStarted = 1;

class HeartbeatRecord {
 public:
  HeartbeatRecord();
  ~HeartbeatRecord();
  HeartbeatRecord(const HeartbeatRecord&) = delete;
  HeartbeatRecord& operator=(const HeartbeatRecord&) = delete;

  // The agent: opens the record, making it when missing.
  bool OpenOrCreate();
  // The watcher: opens the record only when it exists.
  bool Open();
  void Close();
  bool is_open() const;

  // Both are one 8-byte access, never torn. Nothing happens while closed.
  void Write(int64_t value);
  bool Read(int64_t* value) const;

 private:
  std::unique_ptr<ts_platform::SharedMemory> shm_;
};

}  // namespace tessarin
