/*
 * Pins the numeric value of the result codes, the text CodeName gives for them, and the range that
 * counts as a database failure. A table pairs each listed constant with its literal number and its
 * spelling in the source, and one parameterized test checks both. The codes that stand for SQLite
 * results are computed from a base instead of being listed, so separate tests probe the ends of
 * that run and the numbers next to them.
 */
#include "tessarin/common/result_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Callers and peers compare against these values, so each is pinned here
// once; every other test uses the names.
struct CodeCase {
  // Taken from the constant under test, while value is the number written out by hand. A
  // renumbered constant makes the two differ.
  int code;
  int value;
  const char* name;
};

class ResultCodeTest : public ::testing::TestWithParam<CodeCase> {};

// CodeName gives a name as it is declared, inside its namespace.
TEST_P(ResultCodeTest, KeepsItsValueAndName) {
  EXPECT_EQ(GetParam().code, GetParam().value);
  std::string name = GetParam().name;
  // The prefix is 10 characters long. Only this namespace is dropped: StorageError:: is part of
  // what CodeName returns and stays.
  if (name.rfind("tessarin::", 0) == 0) name.erase(0, 10);
  EXPECT_EQ(tessarin::CodeName(GetParam().code), name);
}

// The # operator keeps the argument as it is spelled in the table, qualifiers included, and
// doesn't expand it first. The expected name therefore can't drift from the constant that the row
// tests.
#define CODE(name, value) \
  CodeCase { name, value, #name }
// The codes between -301 and -326 have no rows here, because CodeName derives their names from
// SQLite's own results. A constant added elsewhere in the range needs a row of its own to be
// pinned.
INSTANTIATE_TEST_SUITE_P(
    Table, ResultCodeTest,
    ::testing::Values(
        CODE(StorageError::kLibraryConnBusy, -100), CODE(StorageError::kNoCorpusConn, -200),
        CODE(StorageError::kSqliteRow, -327), CODE(StorageError::kSqliteDone, -328),
        CODE(StorageError::kWrapper, -329), CODE(StorageError::kOther, -330),
        CODE(HTTP_TIMED_OUT_ERROR, -660), CODE(TOKEN_FILE_ERROR, -679),
        CODE(JSON_PARSE_ERROR, -681), CODE(HTTP_POST_ERROR, -682), CODE(NULL_RESPONSE_ERROR, -683),
        CODE(tessarin::kHttpFailed, -1), CODE(tessarin::kLibraryNameExists, -102),
        CODE(tessarin::kLibraryAddFailed, -103), CODE(tessarin::kLibraryCountPlusFailed, -104),
        CODE(tessarin::kLibraryCountSubFailed, -105), CODE(tessarin::kLibraryModifyFailed, -106),
        CODE(tessarin::kLibraryDelFailed, -108), CODE(tessarin::kLibraryNotLoaded, -109),
        CODE(tessarin::kLibraryNotInMemory, -110), CODE(tessarin::kLibraryNoLibraryID, -111),
        CODE(tessarin::kLibraryUnknownLibraryID, -112), CODE(tessarin::kLibraryNoType, -113),
        CODE(tessarin::kLibraryNoClass, -114), CODE(tessarin::kLibraryNoCount, -115),
        CODE(tessarin::kLibraryNoLastUpdateVersion, -116),
        CODE(tessarin::kLibraryCreateRefused, -121), CODE(tessarin::kLibraryListFailed, -124),
        CODE(tessarin::kLibraryListInterrupted, -125), CODE(tessarin::kGroupInfoRefused, -131),
        CODE(tessarin::kGroupListRefused, -132), CODE(tessarin::kCorpusEmptyText, -202),
        CODE(tessarin::kCorpusSameText, -203), CODE(tessarin::kCorpusInsertFailed, -204),
        CODE(tessarin::kCorpusBatchFailed, -205), CODE(tessarin::kCorpusModifyFailed, -206),
        CODE(tessarin::kCorpusRemoveFailed, -207), CODE(tessarin::kCorpusDelFailed, -208),
        CODE(tessarin::kCorpusNotFound, -211), CODE(tessarin::kCorpusServerAddRefused, -216),
        CODE(tessarin::kCorpusServerModifyRefused, -217),
        CODE(tessarin::kCorpusServerDelRefused, -218), CODE(tessarin::kCorpusPackNewFailed, -221),
        CODE(tessarin::kCorpusPackModFailed, -222), CODE(tessarin::kCorpusPackDelFailed, -223),
        CODE(tessarin::kCorpusBadServerItem, -224), CODE(tessarin::kSyncNoDocument, -226),
        CODE(tessarin::kSyncUpdateFailed, -227), CODE(tessarin::kSyncCommitFailed, -228),
        CODE(tessarin::kSyncEntryTooLarge, -229),
        CODE(LIB_PERMISSION_ERROR, -212), CODE(CHECK_ACCESSTOKEN_ERROR, -661),
        CODE(USER_ENV_ERROR, -664), CODE(NO_USER_PARAM_ERROR, -665),
        CODE(INVALID_LANGID_ERROR, -666), CODE(NO_RESULT_INBAIDUTRANS_ERROR, -667),
        CODE(TERM_FLUSH_ERROR, -668), CODE(SENT_FLUSH_ERROR, -669), CODE(TERM_ADD_ERROR, -670),
        CODE(SENT_INDEX_ERROR, -671), CODE(MATCH_FAILED_ERROR, -672),
        CODE(SENT_MATCH_ERROR, -674), CODE(SENT_MATCHER_ERROR, -675), CODE(TERM_DEL_ERROR, -676),
        CODE(SENT_DEL_ERROR, -677), CODE(USRID_NOTEXIST_ERROR, -685),
        CODE(URL_NOFCONFIG_ERROR, -686), CODE(NONE_LOGIN_ERROR, -689),
        CODE(ILLEGAL_DATA_ERROR, -690), CODE(tessarin::kAgentNotUsable, -4010)));
#undef CODE

// The run -301..-326 is named by SQLite's results; both of its ends and
// the codes just outside it.
TEST(CodeName, NamesTheSqliteRunAndNothingElse) {
  // A code is the base minus SQLite's result: SQLITE_BUSY is 5 and gives -306, SQLITE_RANGE is 25
  // and gives -326. The run can't go further, since -327 is already kSqliteRow. SQLITE_ROW and
  // SQLITE_DONE are 100 and 101 in SQLite, far outside the run, and so have codes of their own.
  EXPECT_EQ(StorageError::kSqliteBase, -301);
  EXPECT_STREQ(tessarin::CodeName(-301), "SQLITE_OK");
  EXPECT_STREQ(tessarin::CodeName(-306), "SQLITE_BUSY");
  EXPECT_STREQ(tessarin::CodeName(-326), "SQLITE_RANGE");
  EXPECT_STREQ(tessarin::CodeName(-327), "StorageError::kSqliteRow");
  // One above the base, which would stand for a SQLite result of -1.
  EXPECT_STREQ(tessarin::CodeName(-300), "unknown code");
  EXPECT_STREQ(tessarin::CodeName(0), "unknown code");
  EXPECT_STREQ(tessarin::CodeName(1), "unknown code");
  // The extremes matter because a name is looked up by distance from the base: -301 - INT32_MAX
  // doesn't fit in 32 bits, so the range has to be checked before such a subtraction.
  EXPECT_STREQ(tessarin::CodeName(INT32_MIN), "unknown code");
  EXPECT_STREQ(tessarin::CodeName(INT32_MAX), "unknown code");
}

// Both ends belong to the range: -301 and -330 count, while their outer neighbours -300 and -331
// don't. The corpus code -211 is negative too, so the sign alone doesn't decide.
TEST(CodeName, DatabaseFailuresAreTheSqliteCodes) {
  EXPECT_TRUE(StorageError::IsDatabaseFailure(StorageError::kSqliteBase));
  EXPECT_TRUE(StorageError::IsDatabaseFailure(StorageError::kOther));
  EXPECT_FALSE(StorageError::IsDatabaseFailure(StorageError::kSqliteBase + 1));
  EXPECT_FALSE(StorageError::IsDatabaseFailure(StorageError::kOther - 1));
  EXPECT_FALSE(StorageError::IsDatabaseFailure(tessarin::kCorpusNotFound));
}

}  // namespace
