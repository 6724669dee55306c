// TWyvrelLib: the document library's operations as the client calls them:
// values out, and a non-zero status thrown as EWyvrelError with its text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/quillon/bridge/bridge_error.h"
#include "wyvrel_library.h"

namespace quillon {

// The defaults matter, because a query may fill only some of the fields.
struct TLibSyncInfo {
  int32_t LocalCount = 0;
  // Filled by GetLibSyncInfo only, and 0 in the result of GetLibLocalSyncInfo.
  int32_t ServerCount = 0;
  bool Complete = false;
};

// A thin view over one library object. It holds nothing but the pointer, so a copy refers to the
// same object.
class TWyvrelLib {
 public:
  // Does not take ownership and does not check for null, so the object must exist for as long as
  // this wrapper is used.
  explicit TWyvrelLib(IWyvrelLibrary* library) : library_(library) {}

  IWtdBuilder* GetWtdBuilder();
  IFdBuilder* GetFdBuilder();
  std::string GetOdFileFilter();
  std::string GetTdFileFilter();
  bool IsSupportOdFile(const std::string& path);
  bool IsSupportTdFile(const std::string& path);
  std::string GetLibList(int32_t source_lang, int32_t target_lang);
  bool CreateCloudLib(const std::string& name, const std::string& client_name,
                      const std::string& name_again, int32_t source_lang, int32_t target_lang);
  bool SaveCorpusToCloud(const std::string& lib_id, const std::string& lib_name,
                         const std::string& client_name, const std::string& comment,
                         int32_t source_lang, int32_t target_lang, const std::string& pairs);
  void SyncLib(const std::string& lib_id, bool is_term);
  TLibSyncInfo GetLibSyncInfo(const std::string& lib_id, bool is_term);
  TLibSyncInfo GetLibLocalSyncInfo(const std::string& lib_id, bool is_term);
  void TriggerSync();
  bool HandleAll(const std::string& user, const std::string& password);
  // The counter is shared, so the caller may drop its own reference after the call. Pass null to
  // clear it.
  void SetCalcTextWordNumber(std::shared_ptr<ICalcTextWordNumber> counter);

  // The builders' Build, blocking until the build has ended.
  static void Build(IWtdBuilder* builder, const std::string& files, const std::string& options,
                    IBuilderProgress* progress);
  static void Build(IFdBuilder* builder, const std::string& files,
                    const std::string& translated_files, const std::string& options,
                    IBuilderProgress* progress);

  // Gives the bare interface, whose calls return a status that the caller must check, as nothing
  // throws on this path.
  IWyvrelLibrary* Raw() const { return library_; }

 private:
  // Borrowed: there is no destructor here that releases it.
  IWyvrelLibrary* library_;
};

}  // namespace quillon
