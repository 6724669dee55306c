// Reading the platform's library items into records.
//
// A list item is an object of texts (numbers as decimal texts) as the
// platform's library list and group calls send it. A member that is
// missing, or of another type than text or number, reads as an empty text
// or 0; a number where a text belongs reads as its decimal text.
#pragma once

#include <rapidjson/document.h>

#include <string>

#include "tessarin/model/library_record.h"

namespace tessarin {

// The C library's decimal conversion: leading white space is skipped, the
// digits after an optional sign are read, a text without them gives 0.
int64_t PlatformDecimal(const std::string& text);

// An item of list type `list_type`: its class bit, SyncStatus 2, Status 0
// when "delete" is 1 (a live library) else 16, and, for list type 2, 16
// when "is_collect" is 0. "count" sets Count and the server count.
LibraryRecord LibraryFromListItem(const rapidjson::Value& item, int list_type);

// An item of a group's library list: class 64, (2, 0), group library type
// 1 for the group's primary library, else 0. "count" sets Count only.
LibraryRecord LibraryFromGroupItem(const rapidjson::Value& item, bool primary);

// At most the first `max_bytes` of `body`, for log lines of a bad reply.
std::string ReplyExcerpt(const std::string& body, size_t max_bytes = 300);

}  // namespace tessarin
