#include "tessarin/sync/commit_answer.h"

#include <cstdlib>

#include "tessarin/sync/bson_members.h"
#include "tessarin/sync/model_sync.h"

namespace tessarin {

namespace {

std::string Member(const bson_t* item, const char* key) {
  bson_iter_t it;
  if (!bson_iter_init_find(&it, item, key))
    throw BsonShapeError(std::string("get \"") + key + "\" failed!");
  if (!BSON_ITER_HOLDS_UTF8(&it))
    throw BsonShapeError(std::string("enum \"") + key + "\" data is not string type");
  return ElementText(it);
}

// The C library's reading of a decimal text: leading digits, else 0.
int64_t Decimal(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

CommitAnswer ReadCommitAnswer(const bson_t* item, int kind) {
  CommitAnswer a;
  const int64_t local_id = Decimal(Member(item, "local_id"));
  // Cut to 32 bits, an id out of range would name another entry.
  if (local_id < 1 || local_id > INT32_MAX)
    throw BsonShapeError("enum \"local_id\" data is out of range");
  a.local_id = static_cast<int32_t>(local_id);
  a.server_id = Member(item, "_id");
  a.version = Decimal(Member(item, "version"));
  a.code = Decimal(Member(item, "sync_error"));
  if (kind == CModelSync::kModify && a.code == kCommitTextTaken) {
    a.source = Member(item, "source");
    a.target = Member(item, "target");
  }
  return a;
}

}  // namespace tessarin
