// One answer of a commit reply: the platform's word on one entry sent.
#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <string>

namespace tessarin {

// Codes of "sync_error" that the commit acts on; any other leaves the row.
constexpr int64_t kCommitOk = 0;
constexpr int64_t kCommitNotFound = 6014;
constexpr int64_t kCommitGone = 6015;
constexpr int64_t kCommitTextTaken = 6021;

struct CommitAnswer {
  int32_t local_id = 0;
  std::string server_id;
  int64_t version = 0;
  int64_t code = 0;
  // Only for a 6021 answer to a changed entry: the texts the platform kept.
  std::string source;
  std::string target;
};

// Reads the answer `item`, one element of the array of kind `kind`
// (CModelSync::kInsert, kModify, kDelete). Throws BsonShapeError with the
// text of the log line: "get \"local_id\" failed!" for a missing member,
// "enum \"local_id\" data is not string type" for another type (likewise
// for "_id", "version", "sync_error", and "source" and "target" of a 6021
// answer to a changed entry), "enum \"local_id\" data is out of range" for
// a local id that no entry can have.
CommitAnswer ReadCommitAnswer(const bson_t* item, int kind);

}  // namespace tessarin
