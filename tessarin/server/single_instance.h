// The single-instance record: through it a starting agent learns whether
// another agent process is alive.
//
// The record is the named shared memory "ServerInstanceOnce" holding the
// text "<pid>/<executable file name>" and a terminating NUL. The agent that
// made it holds it for its whole life; a record whose holders have all
// ended is gone (platform/shm.h). CheckSingleInstance runs under the named
// mutex "QVTessarin", so agents starting together take turns.
#pragma once

#include <string>

// True when the file exists and one of its lines contains
// "CHECK_SINGLE_INSTANCE" (lines are read in pieces of at most 1022 bytes).
bool HasSingleInstanceKey(const std::string& path);

// One of the kInstance* codes of server_codes.h. On kInstanceHeld this
// process holds the record until ReleaseSingleInstance. On every other
// result it holds nothing, so a second check after kInstanceStale or
// kInstanceBadRecord sees the record only while another process keeps it.
int CheckSingleInstance();

// Gives up the record this process holds, if any.
void ReleaseSingleInstance();

namespace tessarin {

constexpr char kInstanceRecordName[] = "ServerInstanceOnce";
constexpr char kInstanceMutexName[] = "QVTessarin";
constexpr size_t kMaxInstanceRecord = 127;

// Splits a record text "<pid>/<name>": false unless it is exactly two
// parts. A first part that is no decimal number gives pid 0.
bool ParseInstanceRecord(const std::string& text, int* pid, std::string* name);

}  // namespace tessarin
