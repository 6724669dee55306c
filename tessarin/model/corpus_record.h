// One term or sentence entry: a row of table SyncData in memory.
//
// The fields are the table's columns in table order, plus MatchRate, which
// only lives while match hits are sorted and filtered and is never stored.
// A plain value, copied freely; a new record has empty texts and zeros.
#pragma once

#include <cstdint>
#include <string>

#include "tessarin/model/row_states.h"

struct CorpusRecord {
  int32_t LocalID = 0;
  std::string ServerID;
  int32_t LibraryLocalID = 0;
  std::string Source;
  std::string Target;
  int32_t Level = 0;
  std::string ExtInfo;
  std::string CreatorID;
  int64_t CreateTime = 0;
  std::string LastModifyUserID;
  int64_t LastModifyTime = 0;
  std::string CheckUserID;
  int64_t CheckTime = 0;
  int64_t DeleteTime = 0;
  int64_t RecoverTime = 0;
  int64_t Version = 0;
  // 1 changed locally (to be committed), 2 synced.
  int32_t SyncStatus = 0;
  // 0 normal, 1 new, 2 modified, 16 deleted.
  int32_t Status = 0;
  int32_t FailReason = 0;
  int64_t LocalModifyTime = 0;

  int32_t MatchRate = 0;
};
