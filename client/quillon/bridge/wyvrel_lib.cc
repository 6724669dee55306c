/*
 * Forwards each operation to the library interface and turns its calling style into the client's:
 * results that the library writes through output pointers become return values, and the returned
 * status goes through CheckWyvrel, which throws on failure. A method therefore returns only after
 * its call has succeeded, and its starting values never pass for an answer. The wrapper keeps no
 * results between calls, so each call goes to the library again.
 */
#include "client/quillon/bridge/wyvrel_lib.h"

namespace quillon {

// The builder comes back as a raw pointer that callers hand straight to Build. If the library
// reports an error the exception leaves first, so the initial null is not returned in that case.
IWtdBuilder* TWyvrelLib::GetWtdBuilder() {
  IWtdBuilder* builder = nullptr;
  CheckWyvrel(library_->GetWtdBuilder(&builder));
  return builder;
}

IFdBuilder* TWyvrelLib::GetFdBuilder() {
  IFdBuilder* builder = nullptr;
  CheckWyvrel(library_->GetFdBuilder(&builder));
  return builder;
}

std::string TWyvrelLib::GetOdFileFilter() {
  std::string filter;
  CheckWyvrel(library_->GetOdFileFilter(&filter));
  return filter;
}

std::string TWyvrelLib::GetTdFileFilter() {
  std::string filter;
  CheckWyvrel(library_->GetTdFileFilter(&filter));
  return filter;
}

// False means that the library answered "not supported". A check that failed is an exception, so
// callers can tell the two apart.
bool TWyvrelLib::IsSupportOdFile(const std::string& path) {
  bool supported = false;
  CheckWyvrel(library_->IsSupportOdFile(path, &supported));
  return supported;
}

bool TWyvrelLib::IsSupportTdFile(const std::string& path) {
  bool supported = false;
  CheckWyvrel(library_->IsSupportTdFile(path, &supported));
  return supported;
}

std::string TWyvrelLib::GetLibList(int32_t source_lang, int32_t target_lang) {
  std::string libs;
  CheckWyvrel(library_->GetLibList(source_lang, target_lang, &libs));
  return libs;
}

bool TWyvrelLib::CreateCloudLib(const std::string& name, const std::string& client_name,
                                const std::string& name_again, int32_t source_lang,
                                int32_t target_lang) {
  bool created = false;
  CheckWyvrel(library_->CreateCloudLib(name, client_name, name_again, source_lang, target_lang,
                                       &created));
  return created;
}

bool TWyvrelLib::SaveCorpusToCloud(const std::string& lib_id, const std::string& lib_name,
                                   const std::string& client_name, const std::string& comment,
                                   int32_t source_lang, int32_t target_lang,
                                   const std::string& pairs) {
  bool saved = false;
  CheckWyvrel(library_->SaveCorpusToCloud(lib_id, lib_name, client_name, comment, source_lang,
                                          target_lang, pairs, &saved));
  return saved;
}

void TWyvrelLib::SyncLib(const std::string& lib_id, bool is_term) {
  CheckWyvrel(library_->SyncLib(lib_id, is_term));
}

// The library writes straight into the fields, so the order of the three pointers must match its
// signature: local count, server count, complete flag.
TLibSyncInfo TWyvrelLib::GetLibSyncInfo(const std::string& lib_id, bool is_term) {
  TLibSyncInfo info;
  CheckWyvrel(library_->GetLibSyncInfo(lib_id, is_term, &info.LocalCount, &info.ServerCount,
                                       &info.Complete));
  return info;
}

// The local query has no server count to give. ServerCount keeps its default 0 here and must not
// be read as an empty server library.
TLibSyncInfo TWyvrelLib::GetLibLocalSyncInfo(const std::string& lib_id, bool is_term) {
  TLibSyncInfo info;
  CheckWyvrel(library_->GetLibLocalSyncInfo(lib_id, is_term, &info.LocalCount, &info.Complete));
  return info;
}

void TWyvrelLib::TriggerSync() { CheckWyvrel(library_->TriggerSync()); }

// A refused sign-in that the library reports with a good status returns false. Only a bad status
// throws.
bool TWyvrelLib::HandleAll(const std::string& user, const std::string& password) {
  bool signed_in = false;
  CheckWyvrel(library_->HandleAll(user, password, &signed_in));
  return signed_in;
}

// Passes its share of the counter on to the library. A null pointer is a valid argument and clears
// the counter set before.
void TWyvrelLib::SetCalcTextWordNumber(std::shared_ptr<ICalcTextWordNumber> counter) {
  CheckWyvrel(library_->SetCalcTextWordNumber(std::move(counter)));
}

// Static, since the builder alone does the work. The builder is dereferenced unchecked and must
// not be null.
void TWyvrelLib::Build(IWtdBuilder* builder, const std::string& files, const std::string& options,
                       IBuilderProgress* progress) {
  CheckWyvrel(builder->Build(files, options, progress));
}

void TWyvrelLib::Build(IFdBuilder* builder, const std::string& files,
                       const std::string& translated_files, const std::string& options,
                       IBuilderProgress* progress) {
  CheckWyvrel(builder->Build(files, translated_files, options, progress));
}

}  // namespace quillon
