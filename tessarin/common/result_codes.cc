#include "tessarin/common/result_codes.h"

namespace tessarin {

namespace {

struct NamedCode {
  int code;
  const char* name;
};

#define TS_CODE(name) \
  { name, #name }
constexpr NamedCode kNames[] = {
    TS_CODE(StorageError::kLibraryConnBusy),
    TS_CODE(StorageError::kNoCorpusConn),
    TS_CODE(StorageError::kSqliteRow),
    TS_CODE(StorageError::kSqliteDone),
    TS_CODE(StorageError::kWrapper),
    TS_CODE(StorageError::kOther),
    TS_CODE(HTTP_TIMED_OUT_ERROR),
    TS_CODE(TOKEN_FILE_ERROR),
    TS_CODE(JSON_PARSE_ERROR),
    TS_CODE(HTTP_POST_ERROR),
    TS_CODE(NULL_RESPONSE_ERROR),
    TS_CODE(kHttpFailed),
    TS_CODE(kLibraryNameExists),
    TS_CODE(kLibraryAddFailed),
    TS_CODE(kLibraryCountPlusFailed),
    TS_CODE(kLibraryCountSubFailed),
    TS_CODE(kLibraryModifyFailed),
    TS_CODE(kLibraryDelFailed),
    TS_CODE(kLibraryNotLoaded),
    TS_CODE(kLibraryNotInMemory),
    TS_CODE(kLibraryNoLibraryID),
    TS_CODE(kLibraryUnknownLibraryID),
    TS_CODE(kLibraryNoType),
    TS_CODE(kLibraryNoClass),
    TS_CODE(kLibraryNoCount),
    TS_CODE(kLibraryNoLastUpdateVersion),
    TS_CODE(kLibraryCreateRefused),
    TS_CODE(kLibraryListFailed),
    TS_CODE(kLibraryListInterrupted),
    TS_CODE(kGroupInfoRefused),
    TS_CODE(kGroupListRefused),
    TS_CODE(kCorpusEmptyText),
    TS_CODE(kCorpusSameText),
    TS_CODE(kCorpusInsertFailed),
    TS_CODE(kCorpusBatchFailed),
    TS_CODE(kCorpusModifyFailed),
    TS_CODE(kCorpusRemoveFailed),
    TS_CODE(kCorpusDelFailed),
    TS_CODE(kCorpusNotFound),
    TS_CODE(kCorpusServerAddRefused),
    TS_CODE(kCorpusServerModifyRefused),
    TS_CODE(kCorpusServerDelRefused),
    TS_CODE(kCorpusPackNewFailed),
    TS_CODE(kCorpusPackModFailed),
    TS_CODE(kCorpusPackDelFailed),
    TS_CODE(kCorpusBadServerItem),
    TS_CODE(CHECK_ACCESSTOKEN_ERROR),
    TS_CODE(USER_ENV_ERROR),
    TS_CODE(NO_USER_PARAM_ERROR),
    TS_CODE(INVALID_LANGID_ERROR),
    TS_CODE(NO_RESULT_INBAIDUTRANS_ERROR),
    TS_CODE(TERM_FLUSH_ERROR),
    TS_CODE(SENT_FLUSH_ERROR),
    TS_CODE(TERM_ADD_ERROR),
    TS_CODE(SENT_INDEX_ERROR),
    TS_CODE(MATCH_FAILED_ERROR),
    TS_CODE(SENT_MATCH_ERROR),
    TS_CODE(SENT_MATCHER_ERROR),
    TS_CODE(TERM_DEL_ERROR),
    TS_CODE(SENT_DEL_ERROR),
    TS_CODE(USRID_NOTEXIST_ERROR),
    TS_CODE(URL_NOFCONFIG_ERROR),
    TS_CODE(NONE_LOGIN_ERROR),
    TS_CODE(ILLEGAL_DATA_ERROR),
    TS_CODE(LIB_PERMISSION_ERROR),
    TS_CODE(kAgentNotUsable),
    TS_CODE(kSyncNoDocument),
    TS_CODE(kSyncUpdateFailed),
    TS_CODE(kSyncCommitFailed),
    TS_CODE(kSyncEntryTooLarge),
};
#undef TS_CODE

// One name per code: a second entry for a value would shadow the first.
constexpr bool Unique() {
  // Comparing addresses skips an entry's match with itself. The double loop costs nothing at run
  // time, as its only use is in the static_assert.
  for (const NamedCode& a : kNames)
    for (const NamedCode& b : kNames)
      if (&a != &b && a.code == b.code) return false;
  return true;
}
static_assert(Unique(), "two names for one result code");

// The position is the SQLite result number, so the order must not change: index 5 is SQLITE_BUSY.
const char* const kSqliteNames[] = {
    "SQLITE_OK",       "SQLITE_ERROR",   "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
    "SQLITE_BUSY",     "SQLITE_LOCKED",  "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
    "SQLITE_IOERR",    "SQLITE_CORRUPT", "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
    "SQLITE_PROTOCOL", "SQLITE_EMPTY",   "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
    "SQLITE_MISMATCH", "SQLITE_MISUSE",  "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
    "SQLITE_RANGE"};
constexpr int32_t kSqliteNameCount = sizeof(kSqliteNames) / sizeof(kSqliteNames[0]);
// With 26 names the last code is -301 - 25 = -326, just above kSqliteRow at -327. Adding or
// dropping a name breaks the build here.
static_assert(StorageError::kSqliteBase - (kSqliteNameCount - 1) == StorageError::kSqliteRow + 1);

}  // namespace

const char* SqliteResultName(int32_t n) {
  return n >= 0 && n < kSqliteNameCount ? kSqliteNames[n] : nullptr;
}

const char* CodeName(int code) {
  // In 64 bits: the difference of two ints may not fit in one.
  const int64_t n = int64_t{StorageError::kSqliteBase} - code;
  // For -306 the index is -301 + 306 = 5, "SQLITE_BUSY". For 0 it is -301, so success falls
  // through to the table and ends as unknown.
  if (n >= 0 && n < kSqliteNameCount) return kSqliteNames[n];
  for (const NamedCode& c : kNames)
    if (c.code == code) return c.name;
  // The result is never null and points to static text, so callers can stream it directly and must
  // not free it.
  return "unknown code";
}

}  // namespace tessarin
