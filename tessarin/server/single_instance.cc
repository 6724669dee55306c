/*
 * Tells a starting agent whether another one runs, by a shared-memory record of the owner's pid
 * and executable name. CheckSingleInstance opens, judges or creates the record under a named
 * mutex, so two processes starting together cannot both find it absent. A record made here is kept
 * in g_record until ReleaseSingleInstance drops it. For a stale or malformed record only a code is
 * returned, and the caller decides whether to check again.
 */
#include "tessarin/server/single_instance.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/paths.h"
#include "platform/shm.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/server/process_check.h"
#include "tessarin/server/server_codes.h"

namespace {

constexpr char kMarker[] = "CHECK_SINGLE_INSTANCE";
constexpr int kLinePiece = 1023;  // fgets buffer: 1022 bytes and the NUL

std::unique_ptr<ts_platform::SharedMemory> g_record;

// The text of a record, read no further than its mapping.
std::string RecordText(const ts_platform::SharedMemory& record) {
  const char* data = static_cast<const char*>(record.data());
  return std::string(data, strnlen(data, record.size()));
}

int CheckExisting(const ts_platform::SharedMemory& record) {
  int pid = 0;
  std::string name;
  if (!tessarin::ParseInstanceRecord(RecordText(record), &pid, &name)) {
    QV_LOG_ERROR << "bad proginfo!";
    return tessarin::kInstanceBadRecord;
  }
  // The pid alone is not enough: the system may have given it to another program since, so the
  // file name has to match too.
  if (IsProcessAlive(pid, name)) return tessarin::kInstanceRunning;
  QV_LOG_ERROR << "the program has not exit safely last time!";
  return tessarin::kInstanceStale;
}

int CreateRecord() {
  char text[tessarin::kMaxInstanceRecord + 1];
  std::snprintf(text, sizeof(text), "%d/%s", static_cast<int>(::getpid()),
                ts_platform::ExecutableName().c_str());
  auto record = std::make_unique<ts_platform::SharedMemory>();
  // The NUL is stored as well: pid 4321 and the name Tessarin make "4321/Tessarin", 13 characters
  // in 14 bytes.
  const size_t size = std::strlen(text) + 1;
  if (record->Create(tessarin::kInstanceRecordName, size) != ts_platform::ShmResult::kOk)
    return tessarin::kInstanceNoMapping;
  std::memcpy(record->data(), text, size);
  // Kept only once the text is in place; after a failed Create g_record stays empty and a later
  // check starts afresh.
  g_record = std::move(record);
  return tessarin::kInstanceHeld;
}

}  // namespace

// The marker counts wherever it stands in a line, even within a longer word. A file that cannot be
// opened gives false.
bool HasSingleInstanceKey(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  char piece[kLinePiece];
  bool found = false;
  while (!found && std::fgets(piece, sizeof(piece), file)) found = std::strstr(piece, kMarker);
  std::fclose(file);
  return found;
}

int CheckSingleInstance() {
  ts_platform::NamedMutex mutex;
  if (!mutex.Open(tessarin::kInstanceMutexName)) return tessarin::kInstanceNoMapping;
  ts_platform::NamedMutexLock lock(&mutex);
  if (!lock.locked()) return tessarin::kInstanceNoMapping;
  // A repeated call by the owner has to end here, since opening the record would find its own live
  // pid and report another agent.
  if (g_record) return tessarin::kInstanceHeld;

  // Declared after the lock, so this mapping is dropped while the mutex is still held.
  ts_platform::SharedMemory existing;
  switch (existing.Open(tessarin::kInstanceRecordName)) {
    case ts_platform::ShmResult::kOk: return CheckExisting(existing);
    case ts_platform::ShmResult::kAbsent: return CreateRecord();
    default: return tessarin::kInstanceNoMapping;
  }
}

void ReleaseSingleInstance() { g_record.reset(); }

namespace tessarin {

bool ParseInstanceRecord(const std::string& text, int* pid, std::string* name) {
  const size_t slash = text.find('/');
  // Exactly one slash is accepted, as a file name cannot contain one.
  if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos) return false;
  // A pid that is no number reads as 0, which names no running process.
  errno = 0;
  // Parsing stops at the slash. The range check below keeps 4294967297 from being narrowed to pid
  // 1; it becomes 0.
  const long value = std::strtol(text.c_str(), nullptr, 10);
  *pid = errno == ERANGE || value < 0 || value > 0x7fffffffL ? 0 : static_cast<int>(value);
  *name = text.substr(slash + 1);
  return true;
}

}  // namespace tessarin
