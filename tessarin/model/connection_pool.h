// The signed-in user's three databases and the connections to them.
//
// Initial sets up the user's files in the work directory (copied from
// templates that are made there when missing), opens the single library
// connection and fills the term and sentence pools. Every model operation
// takes a connection, uses it and gives it back.
//
// Initial and CloseAllConn expect that no other thread uses a connection
// while they run.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "tessarin/model/cppsqlite3.h"

class CConnectionPool {
 public:
  // File names for a user key K: K + one of these endings; the templates use
  // kTemplateKey in place of K.
  static constexpr char kLibraryFile[] = ".qvdb";
  static constexpr char kTermFile[] = "_Term.qvdb";
  static constexpr char kSentFile[] = "_Sent.qvdb";
  static constexpr char kTemplateKey[] = "Zelk";

  // Sets up the files of the user named by `key_text` in the work directory
  // and opens `count` connections per entry database (at least one).
  static void Initial(const std::string& key_text, int count);
  // The same in `folder` instead of the work directory.
  static void InitialIn(const std::string& folder, const std::string& key_text, int count);

  // The library connection; while it is busy up to ten more tries, 100 ms
  // apart. Null when every try failed.
  static CppSQLite3DB* GetLibraryConn();
  static void ReleaseLibraryConn();
  // Never wait; null when the pool is empty.
  static CppSQLite3DB* GetTermConn();
  static CppSQLite3DB* GetSentConn();
  static void ReleaseTermConn(CppSQLite3DB* db);
  static void ReleaseSentConn(CppSQLite3DB* db);
  // Closes the library connection and every pooled entry connection.
  static void CloseAllConn();

  // Replaces the pause between tries of GetLibraryConn; null restores the
  // real sleep. For tests.
  static void SetSleeper(std::function<void(std::chrono::milliseconds)> sleeper);
};
