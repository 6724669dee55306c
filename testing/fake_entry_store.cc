/*
 * Keeps entries in memory and plays the server side of a sync: commits change the list, updates
 * read it back by version. Direct calls from a test and the packs of a commit end in the same
 * Insert, Modify and Delete, so both follow the same rules and draw on the same version counter.
 * Those three and FindLive take no lock and rely on the caller holding mutex_. Replies are built
 * as BSON documents from copies, after the lock is released.
 */
#include "testing/fake_entry_store.h"

#include <bson.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace ts_testing {

namespace {

constexpr int kTextsTaken = 6021;
constexpr int kNotFound = 6014;

// The bytes `zipped` unzips to; empty when it does not unzip into 256 MiB.
std::string Unzip(const std::string& zipped) {
  // The unzipped size is not known beforehand, so the buffer grows through 1, 4, 16, 64 and 256
  // MiB. Only Z_BUF_ERROR, an output buffer that is too small, is worth another try; other errors
  // would come back at any size.
  for (size_t size = 1u << 20; size <= (256u << 20); size *= 4) {
    std::string out(size, '\0');
    uLongf n = size;
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &n,
                              reinterpret_cast<const Bytef*>(zipped.data()), zipped.size());
    if (rc == Z_OK) {
      // uncompress has set n to the real length; without the cut the result would carry trailing
      // zero bytes.
      out.resize(n);
      return out;
    }
    if (rc != Z_BUF_ERROR) break;
  }
  return std::string();
}

// Copies the document's bytes into a string, so callers can destroy the document right afterwards.
ScriptedReply Zipped(const bson_t* doc) {
  return ScriptedReply::ZippedBson(
      std::string(reinterpret_cast<const char*>(bson_get_data(doc)), doc->len));
}

ScriptedReply Refused(const char* msg) {
  bson_t doc = BSON_INITIALIZER;
  BSON_APPEND_BOOL(&doc, "result", false);
  BSON_APPEND_INT32(&doc, "errno", 1);
  BSON_APPEND_UTF8(&doc, "msg", msg);
  ScriptedReply reply = Zipped(&doc);
  bson_destroy(&doc);
  return reply;
}

// A missing key and a value of another type both read as empty. The text is copied out with its
// stored length, so it outlives the document.
std::string Text(const bson_t* doc, const char* key) {
  bson_iter_t it;
  if (!bson_iter_init_find(&it, doc, key) || !BSON_ITER_HOLDS_UTF8(&it)) return std::string();
  uint32_t length = 0;
  const char* text = bson_iter_utf8(&it, &length);
  return std::string(text, length);
}

// Accepts int32 values only; a missing key, an int64 or a number sent as text gives 0.
int32_t Int(const bson_t* doc, const char* key) {
  bson_iter_t it;
  return bson_iter_init_find(&it, doc, key) && BSON_ITER_HOLDS_INT32(&it) ? bson_iter_int32(&it)
                                                                          : 0;
}

void AppendText(bson_t* doc, const char* key, const std::string& text) {
  bson_append_utf8(doc, key, -1, text.data(), static_cast<int>(text.size()));
}

// Calls `visit` with each embedded document of the pack `key`.
template <typename Visit>
bool ForEachPacked(const bson_t* request, const char* key, Visit&& visit) {
  bson_iter_t it, child;
  // A pack that is absent counts as empty, so a commit may carry just one kind of change.
  if (!bson_iter_init_find(&it, request, key)) return true;
  if (!BSON_ITER_HOLDS_DOCUMENT(&it) || !bson_iter_recurse(&it, &child)) return false;
  while (bson_iter_next(&child)) {
    if (!BSON_ITER_HOLDS_DOCUMENT(&child)) return false;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    bson_iter_document(&child, &length, &data);
    bson_t entry;
    // The entry is a view into the request's bytes, not a copy, so visit must copy what it wants
    // to keep.
    if (!bson_init_static(&entry, data, length)) return false;
    visit(&entry);
  }
  return true;
}

}  // namespace

std::string FakeEntryStore::Put(const std::string& library_id, const std::string& source,
                                const std::string& target, const std::string& creator) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Local id 0 stands in because no agent row is involved. Putting texts that a live entry of the
  // library already holds stores nothing and returns that entry's id.
  return Insert(0, library_id, source, target, creator).id;
}

bool FakeEntryStore::Change(const std::string& id, const std::string& source,
                            const std::string& target) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Modify(0, id, source, target).code == 0;
}

bool FakeEntryStore::Remove(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Delete(0, id).code == 0;
}

// Returns copies made under the lock, so a caller can walk them while other threads change the
// store. Live, Json and Update read through here and must not lock mutex_ themselves, as
// std::mutex is not recursive.
std::vector<FakeEntryStore::Entry> FakeEntryStore::Entries(const std::string& library_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Entry> out;
  for (const Entry& e : entries_)
    if (library_id.empty() || e.library_id == library_id) out.push_back(e);
  return out;
}

std::vector<FakeEntryStore::Entry> FakeEntryStore::Live(const std::string& library_id) const {
  std::vector<Entry> out = Entries(library_id);
  out.erase(std::remove_if(out.begin(), out.end(), [](const Entry& e) { return !e.live; }),
            out.end());
  return out;
}

std::string FakeEntryStore::Json() const {
  bson_t doc = BSON_INITIALIZER, list;
  bson_append_array_begin(&doc, "entries", -1, &list);
  int n = 0;
  for (const Entry& e : Entries()) {
    bson_t item;
    const std::string key = std::to_string(n++);
    bson_append_document_begin(&list, key.c_str(), -1, &item);
    AppendText(&item, "_id", e.id);
    AppendText(&item, "library_id", e.library_id);
    AppendText(&item, "source", e.source);
    AppendText(&item, "target", e.target);
    BSON_APPEND_INT64(&item, "version", e.version);
    BSON_APPEND_BOOL(&item, "live", e.live);
    bson_append_document_end(&list, &item);
  }
  bson_append_array_end(&doc, &list);
  size_t length = 0;
  // Relaxed JSON writes the int64 version as a plain number. The string belongs to libbson and has
  // to go back through bson_free; a failed conversion gives null and so an empty result.
  char* json = bson_as_relaxed_extended_json(&doc, &length);
  std::string out = json ? std::string(json, length) : std::string();
  bson_free(json);
  bson_destroy(&doc);
  return out;
}

ScriptedReply FakeEntryStore::Update(const RecordedRequest& request) {
  const std::string library_id = request.Field("entry_lib_id");
  // Text that is not a number reads as 0, and since versions start at 1 that asks for the whole
  // library.
  const int64_t after = std::strtoll(request.Field("max_version").c_str(), nullptr, 10);
  const long count =
      request.HasField("count") ? std::strtol(request.Field("count").c_str(), nullptr, 10) : 1000;
  std::vector<Entry> page;
  for (const Entry& e : Entries(library_id))
    if (e.version > after) page.push_back(e);
  // Entries stand in creation order, but a change gives an old one a newer version, so sorting
  // must come before the cut. With e1 changed to version 4 and e2, e3 at 2 and 3, a page of one
  // must hold e2; sending e1 would let a client continue from 4 and miss the other two.
  std::sort(page.begin(), page.end(),
            [](const Entry& a, const Entry& b) { return a.version < b.version; });
  // A count of 0 gives an empty page, a negative one leaves the page whole.
  if (count >= 0 && page.size() > static_cast<size_t>(count)) page.resize(count);

  bson_t doc = BSON_INITIALIZER, data;
  BSON_APPEND_BOOL(&doc, "result", true);
  bson_append_array_begin(&doc, "data", -1, &data);
  for (size_t i = 0; i < page.size(); ++i) {
    const Entry& e = page[i];
    bson_t item;
    const std::string key = std::to_string(i);
    bson_append_document_begin(&data, key.c_str(), -1, &item);
    AppendText(&item, "_id", e.id);
    AppendText(&item, "library_id", e.library_id);
    AppendText(&item, "source", e.source);
    AppendText(&item, "target", e.target);
    AppendText(&item, "create_user_id", e.creator);
    AppendText(&item, "del", e.live ? "1" : "0");
    AppendText(&item, "is_audit", "0");
    AppendText(&item, "version", std::to_string(e.version));
    bson_append_document_end(&data, &item);
  }
  bson_append_array_end(&doc, &data);
  ScriptedReply reply = Zipped(&doc);
  bson_destroy(&doc);
  return reply;
}

ScriptedReply FakeEntryStore::Commit(const RecordedRequest& request) {
  const std::string bytes = Unzip(request.Field("data"));
  // Only a view of bytes, which must therefore live until the packs are read; there is nothing to
  // destroy.
  bson_t doc;
  if (bytes.empty() ||
      !bson_init_static(&doc, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
    return Refused("the request does not unzip");
  std::vector<Answer> removed, added, modified;
  bool ok;
  {
    // Held over all three packs, so no other change lands between them and the versions of one
    // commit are consecutive.
    std::lock_guard<std::mutex> lock(mutex_);
    // Removals run first and free their texts: deleting e1 and inserting the same texts in one
    // commit yields a new entry instead of 6021. A pack that does not read stops the ones after
    // it.
    ok = ForEachPacked(&doc, "delete",
                       [&](const bson_t* e) {
                         removed.push_back(Delete(Int(e, "local_id"), Text(e, "_id")));
                       }) &&
         ForEachPacked(
             &doc, "insert",
             [&](const bson_t* e) {
               added.push_back(Insert(Int(e, "local_id"), Text(e, "library_id"), Text(e, "source"),
                                      Text(e, "target"), Text(e, "create_user_id")));
             }) &&
         ForEachPacked(&doc, "modify", [&](const bson_t* e) {
           modified.push_back(
               Modify(Int(e, "local_id"), Text(e, "_id"), Text(e, "source"), Text(e, "target")));
         });
  }
  if (!ok) return Refused("the request does not read");

  bson_t reply_doc = BSON_INITIALIZER, data;
  BSON_APPEND_BOOL(&reply_doc, "result", true);
  bson_append_document_begin(&reply_doc, "data", -1, &data);
  const std::pair<const char*, const std::vector<Answer>*> kinds[] = {
      {"delete", &removed}, {"insert", &added}, {"modify", &modified}};
  // Each kind gets its list even when empty, with answers in the order of the request's entries.
  // The echoed local_id ties an answer to the sender's row.
  for (const auto& [name, answers] : kinds) {
    bson_t list;
    bson_append_array_begin(&data, name, -1, &list);
    for (size_t i = 0; i < answers->size(); ++i) {
      const Answer& a = (*answers)[i];
      bson_t item;
      const std::string key = std::to_string(i);
      bson_append_document_begin(&list, key.c_str(), -1, &item);
      AppendText(&item, "local_id", std::to_string(a.local_id));
      AppendText(&item, "_id", a.id);
      AppendText(&item, "version", std::to_string(a.version));
      AppendText(&item, "sync_error", std::to_string(a.code));
      bson_append_document_end(&list, &item);
    }
    bson_append_array_end(&data, &list);
  }
  bson_append_document_end(&reply_doc, &data);
  ScriptedReply reply = Zipped(&reply_doc);
  bson_destroy(&reply_doc);
  return reply;
}

FakeEntryStore::Answer FakeEntryStore::Insert(int32_t local_id, const std::string& library_id,
                                              const std::string& source, const std::string& target,
                                              const std::string& creator) {
  // Removed entries do not block their texts. In an empty store a first insert gives e1 at version
  // 1; repeating it answers e1, version 1 and 6021 without using up an id or version, while the
  // same texts in another library become e2 at version 2.
  for (const Entry& e : entries_) {
    if (e.live && e.library_id == library_id && e.source == source && e.target == target)
      return {local_id, e.id, e.version, kTextsTaken};
  }
  Entry e;
  e.id = "e" + std::to_string(++next_id_);
  e.library_id = library_id;
  e.source = source;
  e.target = target;
  e.creator = creator;
  e.version = ++version_;
  entries_.push_back(e);
  return {local_id, e.id, e.version, 0};
}

FakeEntryStore::Answer FakeEntryStore::Modify(int32_t local_id, const std::string& id,
                                              const std::string& source,
                                              const std::string& target) {
  Entry* e = FindLive(id);
  if (!e) return {local_id, id, 0, kNotFound};
  e->source = source;
  e->target = target;
  // The new version lifts the entry above the max_version of clients that already have it, so
  // their next update brings the change.
  e->version = ++version_;
  return {local_id, id, e->version, 0};
}

FakeEntryStore::Answer FakeEntryStore::Delete(int32_t local_id, const std::string& id) {
  Entry* e = FindLive(id);
  if (!e) return {local_id, id, 0, kNotFound};
  // The entry stays in the list under a new version, since a later update has to report the
  // removal. Deleting it again finds nothing live and gets 6014.
  e->live = false;
  e->version = ++version_;
  return {local_id, id, e->version, 0};
}

// The pointer goes into entries_, so it holds only until the next insert, which may move the
// vector's storage.
FakeEntryStore::Entry* FakeEntryStore::FindLive(const std::string& id) {
  for (Entry& e : entries_)
    if (e.id == id && e.live) return &e;
  return nullptr;
}

}  // namespace ts_testing
