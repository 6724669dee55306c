// TComWyvrelLibrary: the library object behind IWyvrelLibrary. Documents
// and drafts are its own work; the library side goes to its Backend.
#pragma once

#include <memory>
#include <mutex>

#include "backend.h"
#include "fd_builder.h"
#include "library_context.h"
#include "wtd_builder.h"
#include "wyvrel_library.h"

namespace wyvrel {

// Both builders are members of this object and can reach the backend and the word counter through
// the private LibraryContext base. Because that base is private, code holding an IWyvrelLibrary
// cannot convert to it by mistake.
class WyvrelLibrary : public IWyvrelLibrary, private LibraryContext {
 public:
  explicit WyvrelLibrary(std::unique_ptr<Backend> backend);

  WyvrelStatus GetWtdBuilder(IWtdBuilder** builder) override;
  WyvrelStatus GetFdBuilder(IFdBuilder** builder) override;
  WyvrelStatus GetOdFileFilter(std::string* filter) override;
  WyvrelStatus GetTdFileFilter(std::string* filter) override;
  WyvrelStatus IsSupportOdFile(const std::string& path, bool* supported) override;
  WyvrelStatus IsSupportTdFile(const std::string& path, bool* supported) override;
  WyvrelStatus GetLibList(int32_t source_lang, int32_t target_lang, std::string* libs) override;
  WyvrelStatus CreateCloudLib(const std::string& name, const std::string& client_name,
                              const std::string& name_again, int32_t source_lang,
                              int32_t target_lang, bool* created) override;
  WyvrelStatus SaveCorpusToCloud(const std::string& lib_id, const std::string& lib_name,
                                 const std::string& client_name, const std::string& comment,
                                 int32_t source_lang, int32_t target_lang,
                                 const std::string& pairs, bool* saved) override;
  WyvrelStatus SyncLib(const std::string& lib_id, bool is_term) override;
  WyvrelStatus GetLibSyncInfo(const std::string& lib_id, bool is_term, int32_t* local_count,
                              int32_t* server_count, bool* complete) override;
  WyvrelStatus GetLibLocalSyncInfo(const std::string& lib_id, bool is_term,
                                   int32_t* local_count, bool* complete) override;
  WyvrelStatus TriggerSync() override;
  WyvrelStatus HandleAll(const std::string& user, const std::string& password,
                         bool* signed_in) override;
  WyvrelStatus SetCalcTextWordNumber(std::shared_ptr<ICalcTextWordNumber> counter) override;

 private:
  // Dereferences without a check, so backend_ must be non-null for as long as a build or a library
  // call may run.
  Backend& backend() override { return *backend_; }
  // Hands out a shared_ptr by value: a build that keeps its copy keeps that counter alive, even
  // when another counter is set meanwhile.
  std::shared_ptr<ICalcTextWordNumber> word_counter() override;

  // Declared before the builders on purpose of lifetime: members are destroyed in reverse order,
  // so the builders are gone before the backend is.
  std::unique_ptr<Backend> backend_;
  // Held by value, so a builder lives exactly as long as the library object; a pointer to it must
  // not be used after that.
  WtdBuilder wtd_builder_;
  FdBuilder fd_builder_;
  std::mutex counter_mutex_;
  std::shared_ptr<ICalcTextWordNumber> counter_;
};

}  // namespace wyvrel
