// What the two local indexes answer a match, read without trusting it: the
// extra information of a term dictionary hit, and the sentence matcher's
// JSON reply.
//
// Term extra information: pieces separated by "\n", each the library local
// id, "_" and the entry local id ("3_17"); empty pieces are skipped.
// Sentence matcher reply: {"result":[{"sent_id":"17","lib_id":"3","rate":N},
// ...]}, "sent_id" the entry local id as decimal text, "lib_id" the library
// local id as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessarin {

// One entry that an index names.
struct IndexedEntry {
  std::string lib_id;    // the library local id, as the index gave it
  int32_t local_id = 0;  // the entry local id; 0 when its text is no number
};

// The pieces of a term's extra information, in order. ILLEGAL_DATA_ERROR
// for a piece without "_", and then no piece is given.
int ParseTermExtInfo(const std::string& ext, std::vector<IndexedEntry>& entries);

// The candidates of a sentence matcher reply, in order; an item without a
// text "lib_id" has an empty lib_id (it names no requested library).
// JSON_PARSE_ERROR when the reply is not an object whose "result" is an
// array; ILLEGAL_DATA_ERROR when an item is no object, lacks "rate" (a
// number) or "sent_id" (decimal text of a 32-bit id). No candidate is given
// on failure.
int ParseSentCandidates(const std::string& reply, std::vector<IndexedEntry>& entries);

// Whether a sentence matcher reply written into `units` UTF-16 units may
// have left items out. The matcher writes whole items, best first, while
// they fit; a reply with room left for the longest item a pair of 32-bit
// ids can make holds every item there was.
bool SentReplyMayBeCut(const char16_t* reply, size_t units);

}  // namespace tessarin
