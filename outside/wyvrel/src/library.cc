/*
 * Implements the library object that callers work through. It owns the two builders and the
 * backend: the getters lend out the builders, the file checks look at paths locally, and the
 * library and sync calls go on to the backend. Answers are written through pointers, which are
 * tested for null before any work is done. The word counter is the one member guarded by a lock
 * here.
 */
#include "library.h"

#include <libxml/parser.h>
#include <sys/stat.h>

#include <cstdio>

#include "draft.h"
#include "source_document.h"
#include "bounds.h"

namespace wyvrel {

namespace {

// Shared reply for a null answer pointer, so that a caller's mistake comes back as a status and
// not as a crash.
WyvrelStatus Missing() { return {kBadArgument, "no place for the answer"}; }

// A regular file no larger than the bounds whose first bytes fit its kind.
bool LooksLike(const std::string& path, FileKind kind) {
  struct stat st;
  // Tested before the file is opened, because opening something like a pipe could block.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<size_t>(st.st_size) > kMaxFileBytes)
    return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[4] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // PK\3\4 starts the first entry of a zip file, which a DOCX package is. Text has no such
  // signature, so a .txt passes whatever it holds, even when empty.
  return kind == FileKind::kTxt || (n == 4 && std::string(head, 4) == std::string("PK\3\4", 4));
}

}  // namespace

WyvrelLibrary::WyvrelLibrary(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend)), wtd_builder_(this) {
  // libxml2 wants its global state set up once before several threads parse, so it is done here,
  // ahead of any builder's work.
  xmlInitParser();
}

// The builder is a member of this object: the caller must not delete it, nor use it after the
// library is gone.
WyvrelStatus WyvrelLibrary::GetWtdBuilder(IWtdBuilder** builder) {
  if (!builder) return Missing();
  *builder = &wtd_builder_;
  return {};
}

WyvrelStatus WyvrelLibrary::GetFdBuilder(IFdBuilder** builder) {
  if (!builder) return Missing();
  *builder = &fd_builder_;
  return {};
}

// The filter is a label, a bar and the patterns, parted by semicolons. Its extensions should agree
// with what IsSupportOdFile accepts.
WyvrelStatus WyvrelLibrary::GetOdFileFilter(std::string* filter) {
  if (!filter) return Missing();
  *filter = "原稿文件(*.docx;*.txt)|*.docx;*.txt";
  return {};
}

WyvrelStatus WyvrelLibrary::GetTdFileFilter(std::string* filter) {
  if (!filter) return Missing();
  *filter = "译稿文件(*.docx)|*.docx";
  return {};
}

// An unsuitable or unreadable file is an answer, not an error: the status is a success and
// supported is false.
WyvrelStatus WyvrelLibrary::IsSupportOdFile(const std::string& path, bool* supported) {
  if (!supported) return Missing();
  const FileKind kind = KindOfPath(path);
  *supported = kind != FileKind::kUnknown && LooksLike(path, kind);
  return {};
}

// Goes from cheap to costly: the name, then the first bytes, and last a full read of the draft,
// which also demands the marker. A DOCX without it is therefore refused.
WyvrelStatus WyvrelLibrary::IsSupportTdFile(const std::string& path, bool* supported) {
  if (!supported) return Missing();
  DraftTranslations draft;
  *supported = KindOfPath(path) == FileKind::kDocx && LooksLike(path, FileKind::kDocx) &&
               ReadDraft(path, &draft).ok();
  return {};
}

WyvrelStatus WyvrelLibrary::GetLibList(int32_t source_lang, int32_t target_lang,
                                       std::string* libs) {
  if (!libs) return Missing();
  return backend_->GetLibList(source_lang, target_lang, libs);
}

WyvrelStatus WyvrelLibrary::CreateCloudLib(const std::string& name, const std::string& client_name,
                                           const std::string& name_again, int32_t source_lang,
                                           int32_t target_lang, bool* created) {
  if (!created) return Missing();
  return backend_->CreateCloudLib(name, client_name, name_again, source_lang, target_lang, created);
}

WyvrelStatus WyvrelLibrary::SaveCorpusToCloud(const std::string& lib_id,
                                              const std::string& lib_name,
                                              const std::string& client_name,
                                              const std::string& comment, int32_t source_lang,
                                              int32_t target_lang, const std::string& pairs,
                                              bool* saved) {
  if (!saved) return Missing();
  return backend_->SaveCorpusToCloud(lib_id, lib_name, client_name, comment, source_lang,
                                     target_lang, pairs, saved);
}

WyvrelStatus WyvrelLibrary::SyncLib(const std::string& lib_id, bool is_term) {
  return backend_->SyncLib(lib_id, is_term);
}

WyvrelStatus WyvrelLibrary::GetLibSyncInfo(const std::string& lib_id, bool is_term,
                                           int32_t* local_count, int32_t* server_count,
                                           bool* complete) {
  // All three answers are required; a caller that wants fewer must still pass a place for each.
  if (!local_count || !server_count || !complete) return Missing();
  return backend_->GetLibSyncInfo(lib_id, is_term, local_count, server_count, complete);
}

WyvrelStatus WyvrelLibrary::GetLibLocalSyncInfo(const std::string& lib_id, bool is_term,
                                                int32_t* local_count, bool* complete) {
  if (!local_count || !complete) return Missing();
  return backend_->GetLibLocalSyncInfo(lib_id, is_term, local_count, complete);
}

WyvrelStatus WyvrelLibrary::TriggerSync() { return backend_->TriggerSync(); }

WyvrelStatus WyvrelLibrary::HandleAll(const std::string& user, const std::string& password,
                                      bool* signed_in) {
  if (!signed_in) return Missing();
  return backend_->HandleAll(user, password, signed_in);
}

// Replaces the former counter; a null pointer clears it. If this was the last reference, the old
// counter is destroyed with the lock held, so its destructor must not call back into these two
// methods.
WyvrelStatus WyvrelLibrary::SetCalcTextWordNumber(std::shared_ptr<ICalcTextWordNumber> counter) {
  std::lock_guard<std::mutex> lock(counter_mutex_);
  counter_ = std::move(counter);
  return {};
}

// Hands out a shared copy, so a caller in the middle of its work keeps its counter alive while
// another thread sets a new one. The result is null when none is set.
std::shared_ptr<ICalcTextWordNumber> WyvrelLibrary::word_counter() {
  std::lock_guard<std::mutex> lock(counter_mutex_);
  return counter_;
}

}  // namespace wyvrel
