/*
 * Looks up members of a BSON document by key and exact type, and throws when either does not fit.
 * The look-ups by key share Find for that check, while the Element functions read from an iterator
 * already placed. Iterators and child documents point into the caller's buffer, which must outlive
 * them.
 */
#include "tessarin/sync/bson_members.h"

namespace tessarin {

namespace {

// An iterator on `key` when it holds `type`; else the shape error.
bson_iter_t Find(const bson_t* doc, const char* key, bson_type_t type, const char* type_name) {
  bson_iter_t it;
  // Types are not converted: a 64-bit 5 is refused where an int32 is asked for.
  if (!bson_iter_init_find(&it, doc, key) || bson_iter_type(&it) != type)
    throw BsonShapeError(NotTypeText(key, type_name));
  return it;
}

}  // namespace

std::string NotTypeText(const char* key, const char* type) {
  return std::string("\"") + key + "\" is not " + type + " type";
}

bool BsonBool(const bson_t* doc, const char* key) {
  bson_iter_t it = Find(doc, key, BSON_TYPE_BOOL, "bool");
  return bson_iter_bool(&it);
}

int32_t BsonInt32(const bson_t* doc, const char* key) {
  bson_iter_t it = Find(doc, key, BSON_TYPE_INT32, "int");
  return bson_iter_int32(&it);
}

std::string BsonString(const bson_t* doc, const char* key) {
  return ElementText(Find(doc, key, BSON_TYPE_UTF8, "string"));
}

bson_iter_t BsonArray(const bson_t* doc, const char* key) {
  return Find(doc, key, BSON_TYPE_ARRAY, "array");
}

void BsonDocument(const bson_t* doc, const char* key, bson_t* child) {
  bson_iter_t it = Find(doc, key, BSON_TYPE_DOCUMENT, "object");
  if (!ElementDocument(it, child)) throw BsonShapeError("damaged BSON document");
}

bool ElementDocument(const bson_iter_t& element, bson_t* doc) {
  if (bson_iter_type(&element) != BSON_TYPE_DOCUMENT) return false;
  uint32_t length = 0;
  const uint8_t* data = nullptr;
  bson_iter_document(&element, &length, &data);
  // bson_init_static fails when the size stored in the data differs from length, so a damaged
  // child gives false here and an exception in BsonDocument.
  return data && bson_init_static(doc, data, length);
}

std::string ElementText(const bson_iter_t& element) {
  uint32_t length = 0;
  const char* text = bson_iter_utf8(&element, &length);
  return text ? std::string(text, length) : std::string();
}

}  // namespace tessarin
