// Whole-file replacement that survives a crash or a power loss.
//
// The new contents go to "<path>.tmp" in the same folder. Commit fsyncs that
// file, renames it over <path> and fsyncs the folder, so that after a crash
// <path> is the old file or the new one, each whole; never a mix, never
// missing once it existed. A failed replacement leaves <path> as it was and
// removes the temporary file.
//
// Writers of one path take turns: each holds an flock on the temporary file
// from Begin to the rename. A temporary file left by a crashed writer is
// reused and cut to nothing.
//
// Libraries that link nothing of the others compile a private copy into a
// hidden namespace of their own (CMake: ts_add_durable_file(<target> <ns>),
// which defines DURABLE_FILE_NS); the platform layer's copy is ts_platform.
//
//   ts_platform::FileReplacer out;
//   std::string error;
//   if (!out.Begin(path, 0644, &error) || !out.Write(body, &error) ||
//       out.Commit(&error) == ts_platform::ReplaceStatus::kFailed) Log(error);
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#ifndef DURABLE_FILE_NS
#define DURABLE_FILE_NS ts_platform
#endif

namespace DURABLE_FILE_NS {

enum class ReplaceStatus {
  kDone,             // the new contents are in place and on disk
  kFolderNotSynced,  // in place, but the folder's fsync failed: a power
                     // loss may still bring the old file back
  kFailed,           // nothing replaced; the temporary file is gone
};

// One replacement of one file. Not copyable; abandoned when destroyed
// before Commit.
class FileReplacer {
 public:
  FileReplacer() = default;
  ~FileReplacer() { Abandon(); }
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  // What Begin does with a temporary file that is already there: cut it to
  // nothing, or keep its bytes for the caller to overwrite and cut to its
  // own length before Commit. A large file kept so gives a file system that
  // discards freed blocks none to discard.
  enum class Leftover { kCut, kKeep };

  // Opens the temporary file for `path`, empty (unless kept) and with
  // exactly `mode`, waiting while another writer of `path` holds it. False
  // (with *error, when given, saying why) when it cannot be made.
  bool Begin(const std::string& path, mode_t mode, std::string* error,
             Leftover leftover = Leftover::kCut);

  // The temporary file, open for reading and writing; -1 outside Begin and
  // Commit. Callers may pwrite or ftruncate it directly.
  int fd() const { return fd_; }
  // Its name: "<path>.tmp". A second descriptor opened on it (a mapping,
  // say) writes the same file; Sync and Commit cover those writes too.
  const std::string& temp_path() const { return temp_; }

  // Writes all of `bytes` at the file position. False on any failure; the
  // replacement is then abandoned.
  bool Write(std::string_view bytes, std::string* error);

  // fdatasync of what is written so far, for a file that marks itself
  // complete after its body: the mark then never reaches the disk first.
  bool Sync(std::string* error);

  // fsync, rename over the path, fsync of the folder. On kFailed *error
  // says why; on kFolderNotSynced too, though the new file is in place.
  ReplaceStatus Commit(std::string* error);

  // Removes the temporary file unless committed. Safe to call twice.
  void Abandon();

 private:
  bool Fail(const char* what, std::string* error);

  std::string path_, temp_;
  int fd_ = -1;
};

// Replaces `path` with `bytes`, the file getting exactly `mode`.
ReplaceStatus ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode,
                          std::string* error);

// Replaces `path` with a copy of the file `from`, which keeps its
// permission bits.
ReplaceStatus ReplaceFileWithCopy(const std::string& path, const std::string& from,
                                  std::string* error);

// fsync of a folder, so that a name linked or removed in it survives a
// power loss.
bool SyncFolder(const std::string& folder);

}  // namespace DURABLE_FILE_NS
