// IWyvrelLibrary: the document library as the client sees it.
//
// The client loads libwyvrel.so with dlopen and makes the one library
// object of the process through its only export:
//
//   IWyvrelLibrary* lib = WyvrelCreateObject(kWyvrelTypeName, kWyvrelVersion);
//   ...
//   delete lib;  // the library's own destructor runs
//
// Every operation answers a WyvrelStatus: code 0, or a code of
// wyvrel_codes.h with a text. Out values are set only on success. Texts are
// UTF-8; languages are the platform's language numbers, but for the build
// options, which carry the project's language ids.
//
// Threads: builds and library lists may run on worker threads while the
// main thread asks the rest; every operation may be called from any thread.
// A build calls its IBuilderProgress on the thread that called Build.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wyvrel_codes.h"

struct WyvrelStatus {
  int code = wyvrel::kOk;
  std::string text;

  bool ok() const { return code == wyvrel::kOk; }
};

// The client's callbacks of one build. Each answers 0 or an error; an error
// is noted in the build's error text, and the build goes on.
class IBuilderProgress {
 public:
  // (total, file, done, sentence): during the work. The sentence number
  // never decreases within a build.
  virtual WyvrelStatus progressFunc(int32_t p1, int32_t p2, int32_t p3, int32_t p4) = 0;
  // (analysis JSON, error text): once, at the end of every build.
  virtual WyvrelStatus complateFunc(const std::string& analysis, const std::string& error) = 0;

 protected:
  ~IBuilderProgress() = default;
};

// The client's word counter, which the to-translate builder counts with.
class ICalcTextWordNumber {
 public:
  virtual ~ICalcTextWordNumber() = default;
  virtual WyvrelStatus calc(const std::string& text, int32_t* count) = 0;
};

// The to-translate builder: source files (JSON array of paths) and options
// (JSON object) in; drafts and the analysis out. Build blocks until done.
// A document's fault marks the document and the build with Error in the
// analysis, which complateFunc hands over; the status is then still 0. A
// non-zero status means that the build could not run at all, and then
// complateFunc is not called.
class IWtdBuilder {
 public:
  virtual WyvrelStatus Build(const std::string& files, const std::string& options,
                             IBuilderProgress* progress) = 0;

 protected:
  ~IWtdBuilder() = default;
};

// The final builder: the same contract, with the translated drafts too.
class IFdBuilder {
 public:
  virtual WyvrelStatus Build(const std::string& files, const std::string& translated_files,
                             const std::string& options, IBuilderProgress* progress) = 0;

 protected:
  ~IFdBuilder() = default;
};

// The library. Builders belong to it and live as long as it does; several
// builds may run at once.
class IWyvrelLibrary {
 public:
  virtual ~IWyvrelLibrary() = default;

  virtual WyvrelStatus GetWtdBuilder(IWtdBuilder** builder) = 0;
  virtual WyvrelStatus GetFdBuilder(IFdBuilder** builder) = 0;
  // Open-dialog filters, "text|mask".
  virtual WyvrelStatus GetOdFileFilter(std::string* filter) = 0;
  virtual WyvrelStatus GetTdFileFilter(std::string* filter) = 0;
  // Whether the file can be a source draft, or a translated draft (a
  // to-translate draft of this library, with its marker).
  virtual WyvrelStatus IsSupportOdFile(const std::string& path, bool* supported) = 0;
  virtual WyvrelStatus IsSupportTdFile(const std::string& path, bool* supported) = 0;
  // The user's cloud libraries of a language pair: a JSON array of
  // {"id", "name", "isTerm"}, or empty.
  virtual WyvrelStatus GetLibList(int32_t source_lang, int32_t target_lang,
                                  std::string* libs) = 0;
  virtual WyvrelStatus CreateCloudLib(const std::string& name, const std::string& client_name,
                                      const std::string& name_again, int32_t source_lang,
                                      int32_t target_lang, bool* created) = 0;
  virtual WyvrelStatus SaveCorpusToCloud(const std::string& lib_id, const std::string& lib_name,
                                         const std::string& client_name,
                                         const std::string& comment, int32_t source_lang,
                                         int32_t target_lang, const std::string& pairs,
                                         bool* saved) = 0;
  // Starts bringing the local copy of a library up to date.
  virtual WyvrelStatus SyncLib(const std::string& lib_id, bool is_term) = 0;
  virtual WyvrelStatus GetLibSyncInfo(const std::string& lib_id, bool is_term,
                                      int32_t* local_count, int32_t* server_count,
                                      bool* complete) = 0;
  virtual WyvrelStatus GetLibLocalSyncInfo(const std::string& lib_id, bool is_term,
                                           int32_t* local_count, bool* complete) = 0;
  // Called once when the client ends.
  virtual WyvrelStatus TriggerSync() = 0;
  // Signs in on the library side.
  virtual WyvrelStatus HandleAll(const std::string& user, const std::string& password,
                                 bool* signed_in) = 0;
  // Sets the word counter of to-translate builds; null clears it. A build
  // keeps the counter it started with.
  virtual WyvrelStatus SetCalcTextWordNumber(std::shared_ptr<ICalcTextWordNumber> counter) = 0;
};

// The one type and version that the factory makes.
inline constexpr const char* kWyvrelTypeName = "brenux.wyvrel.com.TComWyvrelLibrary";
inline constexpr int kWyvrelVersion = 1;

// The factory's name, for dlsym.
inline constexpr const char* kWyvrelFactoryName = "WyvrelCreateObject";
using WyvrelCreateObjectFn = IWyvrelLibrary* (*)(const char* type_name, int version);

// A new library object; null for another type name or another version.
extern "C" __attribute__((visibility("default"))) IWyvrelLibrary* WyvrelCreateObject(
    const char* type_name, int version);
