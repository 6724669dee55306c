// Every numeric result code of the agent, one name per code.
//
// Operations return an int: 0, 1, an id or a count on success, one of these
// negative codes on failure. Codes that the system's documents name keep
// those names (StorageError, HTTP_TIMED_OUT_ERROR, ...); the others are
// constants of namespace tessarin, prefixed by the layer that returns them:
//
//   StorageError::k*   the storage layer: connections and SQLite errors
//   kLibrary*, kGroup* the library model
//   kCorpus*           the entry model
//   *_ERROR, kHttp*    web calls, the platform call convention, the token
//
// A code keeps its value for good: callers and peers compare against it.
// CodeName gives the name of a code for log lines.
#pragma once

#include <cstdint>

namespace StorageError {
// The single library connection stayed busy through every try.
constexpr int kLibraryConnBusy = -100;
// No entry connection was free in its pool.
constexpr int kNoCorpusConn = -200;
// SQLite result n (0 to 25) maps to -(301 + n): -301 to -326.
constexpr int kSqliteBase = -301;
// SQLite result 100 (SQLITE_ROW).
constexpr int kSqliteRow = -327;
// SQLite result 101 (SQLITE_DONE).
constexpr int kSqliteDone = -328;
// An error raised by the SQLite wrapper itself.
constexpr int kWrapper = -329;
// Any other SQLite result code (26 included).
constexpr int kOther = -330;

// True for the codes that stand for a database failure (-330 to -301), as
// opposed to a missing row or a rule refusal.
inline bool IsDatabaseFailure(int code) { return code >= kOther && code <= kSqliteBase; }
}  // namespace StorageError

// HttpPost: a time-out, or the host could not be reached or resolved.
constexpr int HTTP_TIMED_OUT_ERROR = -660;
// The stored user token could not be written.
constexpr int TOKEN_FILE_ERROR = -679;
// A platform reply that is no JSON object, lacks a required member or has
// one of the wrong type.
constexpr int JSON_PARSE_ERROR = -681;
// A platform call whose POST failed.
constexpr int HTTP_POST_ERROR = -682;
// A platform call that got an empty reply body.
constexpr int NULL_RESPONSE_ERROR = -683;

// The servant's operations.
// The platform refused the stoken and sid of CheckAccessToken.
constexpr int CHECK_ACCESSTOKEN_ERROR = -661;
// A user environment folder, the term dictionary or the sentence indexer
// could not be set up.
constexpr int USER_ENV_ERROR = -664;
// FetchUserInfo got neither a token nor a user id list.
constexpr int NO_USER_PARAM_ERROR = -665;
// BaiduTrans: a language id outside 1 to 13.
constexpr int INVALID_LANGID_ERROR = -666;
// BaiduTrans: the translator answered with an empty "data" array.
constexpr int NO_RESULT_INBAIDUTRANS_ERROR = -667;
// Index changes of the entry operations: term flush, sentence flush, term
// add, sentence index.
constexpr int TERM_FLUSH_ERROR = -668;
constexpr int SENT_FLUSH_ERROR = -669;
constexpr int TERM_ADD_ERROR = -670;
constexpr int SENT_INDEX_ERROR = -671;
// A match whose term query, sentence query and remote reply all failed.
constexpr int MATCH_FAILED_ERROR = -672;
// The sentence matcher failed to match, or could not be made.
constexpr int SENT_MATCH_ERROR = -674;
constexpr int SENT_MATCHER_ERROR = -675;
// Index removals of the entry operations: term, sentence.
constexpr int TERM_DEL_ERROR = -676;
constexpr int SENT_DEL_ERROR = -677;
// The caller's user id is not the signed-in user's.
constexpr int USRID_NOTEXIST_ERROR = -685;
// QV_URL or SYNC_URL is configured empty: no sign-in.
constexpr int URL_NOFCONFIG_ERROR = -686;
// Sign-in operations: the caller's user id is not the signed-in user's.
constexpr int NONE_LOGIN_ERROR = -689;
// An index or the matcher gave data of the wrong shape.
constexpr int ILLEGAL_DATA_ERROR = -690;
// The library's class or the entry's creator forbids the change.
constexpr int LIB_PERMISSION_ERROR = -212;

namespace tessarin {

// HttpPost: any failure but a time-out or an unreachable host (another
// status than 200, a broken or oversized transfer, no handle).
constexpr int kHttpFailed = -1;

// Library model.
// An own library of the same name (without case) and type is live.
constexpr int kLibraryNameExists = -102;
// The insert of a library changed no row.
constexpr int kLibraryAddFailed = -103;
// Raising a library's entry count found no row.
constexpr int kLibraryCountPlusFailed = -104;
// Lowering a library's entry count found no row.
constexpr int kLibraryCountSubFailed = -105;
// An update of a library's row changed no row.
constexpr int kLibraryModifyFailed = -106;
// A delete of a library removed no row.
constexpr int kLibraryDelFailed = -108;
// The library is not loaded in the library model.
constexpr int kLibraryNotLoaded = -109;
// The library's record is not in memory.
constexpr int kLibraryNotInMemory = -110;
// The platform id of a library could not be given.
constexpr int kLibraryNoLibraryID = -111;
// No loaded library has the platform id.
constexpr int kLibraryUnknownLibraryID = -112;
// The type, class, count or entry version of a library not in memory.
constexpr int kLibraryNoType = -113;
constexpr int kLibraryNoClass = -114;
constexpr int kLibraryNoCount = -115;
constexpr int kLibraryNoLastUpdateVersion = -116;
// The platform refused to create the library.
constexpr int kLibraryCreateRefused = -121;
// A library list could not be fetched or merged.
constexpr int kLibraryListFailed = -124;
// A library list fetch or merge was stopped by the stop flag.
constexpr int kLibraryListInterrupted = -125;
// The platform refused the group information call.
constexpr int kGroupInfoRefused = -131;
// The platform refused the group library list, or sent a kind of it
// without its primary library.
constexpr int kGroupListRefused = -132;

// Entry model.
// An entry's source or target is empty.
constexpr int kCorpusEmptyText = -202;
// Another live entry of the library has the same texts.
constexpr int kCorpusSameText = -203;
// The insert of an entry changed no row.
constexpr int kCorpusInsertFailed = -204;
// A batch added no entry.
constexpr int kCorpusBatchFailed = -205;
// An update of an entry's row changed no row.
constexpr int kCorpusModifyFailed = -206;
// There was no live entry to mark deleted.
constexpr int kCorpusRemoveFailed = -207;
// A delete of entry rows removed none.
constexpr int kCorpusDelFailed = -208;
// No such entry (or not in the caller's library).
constexpr int kCorpusNotFound = -211;
// The platform refused to add, change or delete an entry.
constexpr int kCorpusServerAddRefused = -216;
constexpr int kCorpusServerModifyRefused = -217;
constexpr int kCorpusServerDelRefused = -218;
// A sync pack's document could not take an entry: new, changed, deleted.
constexpr int kCorpusPackNewFailed = -221;
constexpr int kCorpusPackModFailed = -222;
constexpr int kCorpusPackDelFailed = -223;
// A platform entry lacks a required member or has one of the wrong type.
constexpr int kCorpusBadServerItem = -224;

// Sync model: a reply that held no BSON document.
constexpr int kSyncNoDocument = -226;
// An update page that was not applied: refused, malformed, or a database
// failure; nothing of it is kept.
constexpr int kSyncUpdateFailed = -227;
// A commit reply that was refused or malformed.
constexpr int kSyncCommitFailed = -228;
// An entry too large for any commit request to hold (the work buffer); it
// stays unsent, and this code in its FailReason tells it was said once.
constexpr int kSyncEntryTooLarge = -229;

// The agent is not usable: the sign-in stored in user.token was refused by
// the platform at start-up, and no sign-in or token check has succeeded
// since.
constexpr int kAgentNotUsable = -4010;

// The name of `code` as declared above ("StorageError::kWrapper",
// "kLibraryNameExists", "JSON_PARSE_ERROR"); a code of the SQLite run gives
// the SQLite result's name ("SQLITE_BUSY" for -306). "unknown code" for
// anything else, success values included.
const char* CodeName(int code);

// The standard name of SQLite result n from 0 ("SQLITE_OK") to 25
// ("SQLITE_RANGE"); null outside that run.
const char* SqliteResultName(int32_t n);

}  // namespace tessarin
