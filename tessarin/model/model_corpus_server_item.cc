// Reading a platform entry of an update reply into a record.
#include <stdexcept>
#include <string>

#include "tessarin/common/log_guard.h"
#include "tessarin/model/library_platform_item.h"
#include "tessarin/model/model_corpus.h"

using tessarin::PlatformDecimal;

namespace {

// The text under `key`, or nothing when it is missing or no text.
bool FindText(const bson_t* item, const char* key, std::string& text) {
  bson_iter_t it;
  // A missing key and a value of another BSON type give the same false, and `text` stays as it
  // was.
  if (!bson_iter_init_find(&it, item, key) || !BSON_ITER_HOLDS_UTF8(&it)) return false;
  uint32_t length = 0;
  const char* value = bson_iter_utf8(&it, &length);
  // Copying by length keeps zero bytes inside the text and frees the result from the document's
  // lifetime.
  text.assign(value, length);
  return true;
}

// Throws instead of returning a code, so ParseBsonCorpus can read its keys in a row and answer the
// first bad one from its single catch.
std::string Required(const bson_t* item, const char* key) {
  std::string text;
  if (!FindText(item, key, text))
    throw std::runtime_error(std::string("parse \"") + key + "\" data is not string type");
  return text;
}

std::string Optional(const bson_t* item, const char* key) {
  std::string text;
  // The answer can be dropped because `text` is still empty after a miss.
  FindText(item, key, text);
  return text;
}

// Decimal texts read as 32-bit values are widened afterwards.
int64_t Widened32(const std::string& text) {
  return static_cast<int32_t>(PlatformDecimal(text));
}

}  // namespace

// The fields gather in the copy `r`, and `record` is assigned only after the last key was read, so
// a failure leaves it as the caller passed it.
int CModelCorpus::ParseBsonCorpus(const bson_t* item, CorpusRecord& record) {
  try {
    const std::string server_id = Required(item, "_id");
    // An empty id would match every entry that never reached the platform.
    if (server_id.empty()) throw std::runtime_error("parse \"_id\" data is empty");
    const std::string library_id = Required(item, "library_id");
    const int library_local_id = library_->GetLocalIDByLibraryID(library_id);
    if (library_local_id < 0) {
      QV_LOG_ERROR << "Parse Bson failed! Library " << library_id << " has no local_id!";
      return tessarin::kLibraryUnknownLibraryID;
    }
    // Starting from the caller's record keeps what the entry does not carry, such as the LocalID
    // by which ModifyCorpus finds the row.
    CorpusRecord r = record;
    r.ServerID = server_id;
    r.LibraryLocalID = library_local_id;
    r.Source = Required(item, "source");
    r.Target = Required(item, "target");
    r.CreatorID = Optional(item, "create_user_id");
    r.CreateTime = Widened32(Optional(item, "create_time"));
    r.LastModifyUserID = Optional(item, "last_modify_user_id");
    r.LastModifyTime = Widened32(Optional(item, "last_modify_time"));
    // Only 1 marks a live entry.
    r.Status = PlatformDecimal(Required(item, "del")) == 1 ? 0 : 16;
    // An audited entry must bring both auditor and time or the whole entry is refused; otherwise
    // both are cleared, since the copy may hold an earlier audit.
    if (PlatformDecimal(Optional(item, "is_audit")) != 0) {
      r.CheckUserID = Required(item, "auditor_id");
      r.CheckTime = Widened32(Required(item, "audit_time"));
    } else {
      r.CheckUserID.clear();
      r.CheckTime = 0;
    }
    r.Version = PlatformDecimal(Required(item, "version"));
    r.Level = static_cast<int32_t>(PlatformDecimal(Optional(item, "term_level")));
    r.DeleteTime = r.RecoverTime = r.LocalModifyTime = 0;
    r.FailReason = 0;
    record = r;
    return 1;
  } catch (const std::exception& e) {
    QV_LOG_ERROR << e.what();
    return tessarin::kCorpusBadServerItem;
  }
}
