// Typed look-ups of the members of a sync reply.
//
// The protocol names one BSON type per member. A member that is missing or
// of another type throws BsonShapeError, whose text is the one the sync log
// lines carry, e.g. "\"result\" is not bool type". Children of arrays and
// embedded documents are walked with ForEachElement, which also tells a
// damaged document from one that simply ends.
#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tessarin {

class BsonShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "\"" + key + "\" is not " + type + " type"
std::string NotTypeText(const char* key, const char* type);

bool BsonBool(const bson_t* doc, const char* key);           // "bool"
int32_t BsonInt32(const bson_t* doc, const char* key);       // "int"
std::string BsonString(const bson_t* doc, const char* key);  // "string"
// An iterator on the member, for ForEachElement; "array" or "object".
bson_iter_t BsonArray(const bson_t* doc, const char* key);
// Views the embedded document in place as `child`; "object".
void BsonDocument(const bson_t* doc, const char* key, bson_t* child);

// The text of an element that holds a BSON string.
std::string ElementText(const bson_iter_t& element);
// Views an element that holds an embedded document in place as `doc`;
// false for an element of another type.
bool ElementDocument(const bson_iter_t& element, bson_t* doc);

// Calls `visit(element)` for each element of the array or document that
// `member` holds, until it returns false. Throws BsonShapeError when the
// elements are damaged: a walk never ends early without saying so.
template <typename Visit>
void ForEachElement(const bson_iter_t& member, Visit&& visit) {
  bson_iter_t child;
  if (!bson_iter_recurse(&member, &child)) throw BsonShapeError("damaged BSON document");
  while (bson_iter_next(&child)) {
    if (!visit(child)) return;
  }
  if (child.err_off != 0) throw BsonShapeError("damaged BSON document");
}

}  // namespace tessarin
