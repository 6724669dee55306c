// A user's term and sentence library filled through the models, for the
// tests of indexes rebuilt from the entry databases, and the checks that
// the indexes in the user's folders hold exactly the live entries.
//
// Every `deleted_every`-th entry (from the first) reached the platform and
// was then removed, so it stays in its database marked deleted (16) with its
// old time: the first entry a pass meets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorvane.h"
#include "sembrit.h"
#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/user_key.h"
#include "testing/entry_batch.h"
#include "testing/index_lookup.h"

namespace rebuild_test {

inline std::string Term(int i) { return "Wort" + std::to_string(i); }
inline std::string TermTarget(int i) { return "Word" + std::to_string(i); }
inline std::string Sentence(int i) {
  return "Entry " + std::to_string(i) + " describes the valve assembly number " +
         std::to_string(i * 13);
}
inline std::string SentenceTarget(int i) { return "Satz " + std::to_string(i); }

// The user's folders under the work directory `work`.
struct UserFolders {
  UserFolders(const std::string& work, const std::string& user_id) {
    const std::string user = work + "/" + tessarin::MakeUserKey(user_id + "QVTessarin");
    term = user + "/term_indexes";
    sent = user + "/sent_indexes";
  }
  std::string term, sent;
};

struct UserLibraries {
  int term_lib = 0, sent_lib = 0;
  // LocalIDs by entry number.
  std::vector<int> terms, sents;
  int deleted_every = 0;
  bool Deleted(int i) const { return i % deleted_every == 0; }
};

namespace internal {

inline int AddLibrary(const std::string& name, int type) {
  LibraryRecord r;
  r.LibraryName = name;
  r.LibraryType = type;
  r.SrcLangID = 2;
  r.TarLangID = 1;
  return CModelLibrary::Instance()->AddLibrary(r, false, false) == 1 ? r.LocalID : -1;
}

// Adds the entries in one batch and marks the deleted ones; their LocalIDs.
inline std::vector<int> AddEntries(int library, int type, int count, int deleted_every,
                                   std::string (*source)(int), std::string (*target)(int)) {
  CModelCorpus corpus;
  const std::vector<int> ids =
      model_test::BatchPutEntries(corpus, library, type, count, source, target);
  EXPECT_EQ(static_cast<int>(ids.size()), count);
  const tessarin::CorpusKind kind = type == 1 ? tessarin::CorpusKind::kTerm
                                              : tessarin::CorpusKind::kSent;
  for (size_t i = 0; i < ids.size(); i += static_cast<size_t>(deleted_every)) {
    // As a sync leaves it: on the platform, unchanged since.
    tessarin::WithCorpusConn(kind, [&](CppSQLite3DB* db) {
      CppSQLite3Statement s = db->Prepare(
          "update SyncData set ServerID = ?, SyncStatus = 2, Status = 0 where LocalID = ?");
      s.BindText(1, "s" + std::to_string(ids[i]));
      s.BindInt(2, ids[i]);
      return s.Execute();
    });
    EXPECT_EQ(type == 1 ? corpus.RemoveTermCorpus(library, ids[i])
                        : corpus.RemoveSentCorpus(library, ids[i]),
              1);
  }
  return ids;
}

}  // namespace internal

// Adds a term and a sentence library with `count` entries each through the
// models of the user whose databases are open.
inline UserLibraries AddUserLibraries(int count, int deleted_every) {
  UserLibraries u;
  u.deleted_every = deleted_every;
  u.term_lib = internal::AddLibrary("Terms", 1);
  u.sent_lib = internal::AddLibrary("Sentences", 2);
  EXPECT_GT(u.term_lib, 0);
  EXPECT_GT(u.sent_lib, 0);
  u.terms = internal::AddEntries(u.term_lib, 1, count, deleted_every, Term, TermTarget);
  u.sents = internal::AddEntries(u.sent_lib, 2, count, deleted_every, Sentence, SentenceTarget);
  return u;
}

// Checks that the dictionary and the sentence index in `folders`, as saved,
// find every live entry by both its texts and no deleted one. The number of
// entries that are not as they should be.
inline int CheckIndexes(const UserLibraries& u, const UserFolders& folders) {
  DatrieHandle dict = datrie_dict_create(1 << 30, folders.term.c_str());
  EXPECT_EQ(datrie_dict_load(dict), 0);
  SembritHandle matcher = CreateMatcher(tessarin::Utf8ToUtf16(folders.sent).c_str(), u"01");
  EXPECT_NE(matcher, 0);
  int wrong = 0;
  for (size_t i = 0; i < u.terms.size() && i < u.sents.size(); ++i) {
    const int n = static_cast<int>(i);
    const bool live = !u.Deleted(n);
    const bool ok =
        index_test::TermFound(dict, Term(n), u.term_lib, u.terms[i]) == live &&
        index_test::TermFound(dict, TermTarget(n), u.term_lib, u.terms[i]) == live &&
        index_test::SentFound(matcher, Sentence(n), u.sent_lib, u.sents[i]) == live &&
        index_test::SentFound(matcher, SentenceTarget(n), u.sent_lib, u.sents[i]) == live;
    if (!ok && ++wrong <= 5) ADD_FAILURE() << "entry " << n << (live ? " not found" : " found");
  }
  DestoryMatcher(matcher);
  datrie_dict_delete(dict);
  return wrong;
}

}  // namespace rebuild_test
