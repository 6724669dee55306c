#include "tessarin/model/connection_pool.h"

#include <filesystem>
#include <mutex>
#include <thread>

#include "tessarin/common/common_utils.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/model/corpus_connection.h"
#include "tessarin/model/library_connection.h"
#include "tessarin/model/user_key.h"
#include "platform/durable_file.h"

using tessarin::MakeUserKey;

namespace fs = std::filesystem;

namespace {

constexpr int kLibraryConnRetries = 10;
constexpr std::chrono::milliseconds kLibraryConnPause{100};

// Made at first use and never freed: connections may still be given back
// while the process ends.
CLibraryConnection& LibraryConn() {
  static auto* conn = new CLibraryConnection;
  return *conn;
}
CCorpusConnection& TermPool() {
  static auto* pool = new CCorpusConnection;
  return *pool;
}
CCorpusConnection& SentPool() {
  static auto* pool = new CCorpusConnection;
  return *pool;
}

std::mutex g_sleeper_mutex;
std::function<void(std::chrono::milliseconds)> g_sleeper;

void Pause(std::chrono::milliseconds ms) {
  std::function<void(std::chrono::milliseconds)> sleeper;
  {
    std::lock_guard<std::mutex> lock(g_sleeper_mutex);
    sleeper = g_sleeper;
  }
  if (sleeper)
    sleeper(ms);
  else
    std::this_thread::sleep_for(ms);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void Remove(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Replaces the target with a copy, durably, so that a connection still open
// on the old file keeps its own inode instead of seeing the file rewritten
// under it. Failures are silent: a file still missing is created empty, and
// its tables with it.
void CopyTemplate(const std::string& from, const std::string& to) {
  ts_platform::ReplaceFileWithCopy(to, from, nullptr);
}

}  // namespace

void CConnectionPool::Initial(const std::string& key_text, int count) {
  InitialIn(GetWorkPath(), key_text, count);
}

void CConnectionPool::InitialIn(const std::string& folder, const std::string& key_text, int count) {
  QV_LOG_INFO << "CConnectionPool::Initial";
  const std::string key = MakeUserKey(key_text);
  QV_LOG_INFO << "usrid:" << key_text << " sha_usrid:" << key;

  const std::string base = folder + "/";
  const std::string lib_template = base + kTemplateKey + kLibraryFile;
  const std::string term_template = base + kTemplateKey + kTermFile;
  const std::string sent_template = base + kTemplateKey + kSentFile;
  const std::string lib_file = base + key + kLibraryFile;
  const std::string term_file = base + key + kTermFile;
  const std::string sent_file = base + key + kSentFile;

  if (!Exists(lib_template)) {
    LibraryConn().Initial(lib_template);
    LibraryConn().Close();
    // The entry templates are made afresh together with the library template.
    Remove(term_template);
    Remove(sent_template);
  }
  if (!Exists(term_template)) {
    TermPool().Initial(term_template, 1);
    TermPool().CloseAll();
  }
  if (!Exists(sent_template)) {
    SentPool().Initial(sent_template, 1);
    SentPool().CloseAll();
  }
  QV_LOG_INFO << "check template file done";

  if (!Exists(lib_file)) {
    // Entries without their libraries mean nothing: start the user afresh.
    CopyTemplate(lib_template, lib_file);
    CopyTemplate(term_template, term_file);
    CopyTemplate(sent_template, sent_file);
  }
  if (!Exists(term_file)) CopyTemplate(term_template, term_file);
  if (!Exists(sent_file)) CopyTemplate(sent_template, sent_file);

  LibraryConn().Initial(lib_file);
  TermPool().Initial(term_file, count);
  SentPool().Initial(sent_file, count);
}

CppSQLite3DB* CConnectionPool::GetLibraryConn() {
  CppSQLite3DB* db = LibraryConn().GetConn();
  for (int i = 0; !db && i < kLibraryConnRetries; ++i) {
    Pause(kLibraryConnPause);
    db = LibraryConn().GetConn();
  }
  return db;
}

void CConnectionPool::ReleaseLibraryConn() { LibraryConn().ReleaseConn(); }

CppSQLite3DB* CConnectionPool::GetTermConn() { return TermPool().GetConn(); }
CppSQLite3DB* CConnectionPool::GetSentConn() { return SentPool().GetConn(); }
void CConnectionPool::ReleaseTermConn(CppSQLite3DB* db) { TermPool().ReleaseConn(db); }
void CConnectionPool::ReleaseSentConn(CppSQLite3DB* db) { SentPool().ReleaseConn(db); }

void CConnectionPool::CloseAllConn() {
  LibraryConn().Close();
  TermPool().CloseAll();
  SentPool().CloseAll();
}

void CConnectionPool::SetSleeper(std::function<void(std::chrono::milliseconds)> sleeper) {
  std::lock_guard<std::mutex> lock(g_sleeper_mutex);
  g_sleeper = std::move(sleeper);
}
