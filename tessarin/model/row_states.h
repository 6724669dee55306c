// The (SyncStatus, Status) values of the rows of table Library and table
// SyncData, which libraries and entries share.
#pragma once

#include <cstdint>

namespace tessarin {

namespace LibraryState {
constexpr int32_t kNormal = 0;
constexpr int32_t kNew = 1;
constexpr int32_t kModified = 2;
constexpr int32_t kDropped = 4;
constexpr int32_t kDeleted = 16;
constexpr int32_t kSyncChanged = 1;
constexpr int32_t kSynced = 2;
}  // namespace LibraryState

// An entry is new, modified or deleted locally (SyncStatus kSyncChanged)
// until a commit is answered, then synced and normal; a deleted entry
// stays until the platform confirms its removal. Entries are never dropped.
namespace EntryState {
using LibraryState::kDeleted;
using LibraryState::kModified;
using LibraryState::kNew;
using LibraryState::kNormal;
using LibraryState::kSyncChanged;
using LibraryState::kSynced;
}  // namespace EntryState

}  // namespace tessarin
