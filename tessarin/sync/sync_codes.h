// Result codes of the sync model's reply handling.
#pragma once

namespace tessarin {

// A reply that held no BSON document (DealUpdateResponse, DealCommitResponse).
constexpr int kSyncNoDocument = -226;
// An update page that was not applied: refused, malformed, or a database
// failure; nothing of it is kept.
constexpr int kSyncUpdateFailed = -227;
// A commit reply that was refused or malformed.
constexpr int kSyncCommitFailed = -228;

// The name of a code above, for log lines; "" for any other.
inline const char* SyncCodeName(int code) {
  switch (code) {
    case kSyncNoDocument: return "kSyncNoDocument";
    case kSyncUpdateFailed: return "kSyncUpdateFailed";
    case kSyncCommitFailed: return "kSyncCommitFailed";
    default: return "";
  }
}

}  // namespace tessarin
