#include "tessarin/svc_inf_impl/index_rebuild.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/durable_file.h"
#include "tessarin/common/work_items.h"
#include "tessarin/indexer/indexer.h"
#include "tessarin/model/model_library.h"

namespace tessarin {

namespace {

// A marker names a few files; more than this is not a marker Sembrit wrote,
// and the log needs no more of it.
constexpr std::streamsize kMaxMarkerBytes = 64 * 1024;
// Far more kept sets than a folder ever holds; it only bounds the search.
constexpr int kMaxKept = 100000;

// The trie of shard 0 goes last: while it keeps its name, a start sees the
// damage again.
const char* const kDictionaryFiles[] = {"ext.txt", "0.ext", "0.trie"};

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string MarkerPath(const std::string& folder, const std::string& name) {
  return Join(folder, name + ".rebuild");
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether what stands at `path` is a folder, which takes no second name.
bool IsFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether something stands at `path` that is no regular file, even by way
// of a symbolic link (a folder, a link that loops or leads nowhere).
bool NoFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
}

// Gives every name of `files` the second name "<name>.kept-<n>" for the
// first n free for all of them: a hard link, or for a folder only a check
// that the name is free (it moves there later, see SetDictionaryAside). The
// kept names in *kept.
bool LinkSet(const std::string& folder, const std::vector<std::string>& files,
             std::vector<std::string>* kept) {
  for (int n = 1; n <= kMaxKept; ++n) {
    const std::string suffix = ".kept-" + std::to_string(n);
    std::vector<std::string> made;
    int error = 0;
    for (const std::string& file : files) {
      const std::string to = Join(folder, file + suffix);
      if (IsFolder(Join(folder, file))) {
        if (Exists(to)) {
          error = EEXIST;
          break;
        }
      } else if (::link(Join(folder, file).c_str(), to.c_str()) != 0) {
        error = errno;
        break;
      }
      made.push_back(file + suffix);
    }
    if (made.size() == files.size()) {
      *kept = made;
      return true;
    }
    // Only links made just now go; a name taken before stays as it was.
    for (size_t i = 0; i < made.size(); ++i) {
      if (!IsFolder(Join(folder, files[i]))) ::unlink(Join(folder, made[i]).c_str());
    }
    if (error != EEXIST) return false;
  }
  return false;
}

}  // namespace

bool SentIndexLost(const std::string& folder, const std::string& name,
                   std::vector<std::string>* kept) {
  const std::string path = MarkerPath(folder, name);
  if (!Exists(path)) return false;
  kept->clear();
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<size_t>(kMaxMarkerBytes), '\0');
  in.read(text.data(), kMaxMarkerBytes);
  text.resize(static_cast<size_t>(in.gcount()));
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) kept->push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

bool ClearSentIndexLost(const std::string& folder, const std::string& name) {
  return ::unlink(MarkerPath(folder, name).c_str()) == 0 || errno == ENOENT;
}

bool DictionaryRefused(DatrieHandle dict, const std::string& folder) {
  const std::string trie = Join(folder, "0.trie"), ext = Join(folder, "ext.txt");
  if (NoFile(trie) || NoFile(ext)) return true;
  // Strings hang on the ids of terms: without a trie, ext.txt holds none
  // unless the trie went missing.
  struct stat st;
  if (!Exists(trie)) return ::stat(ext.c_str(), &st) == 0 && st.st_size > 0;
  // The removal answers -1 only when the key's shard has no trie. No entry
  // carries an empty string, so where the trie is there nothing changes.
  return datrie_del_extinfo(dict, "a", "") < 0;
}

bool SetDictionaryAside(const std::string& folder, std::vector<std::string>* kept) {
  std::vector<std::string> files;
  for (const char* file : kDictionaryFiles) {
    if (Exists(Join(folder, file))) files.push_back(file);
  }
  kept->clear();
  if (files.empty()) return true;
  if (!LinkSet(folder, files, kept) || !ts_platform::SyncFolder(folder)) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string path = Join(folder, files[i]);
    if (IsFolder(path)) {
      // Never over a name that came meanwhile.
      if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, Join(folder, (*kept)[i]).c_str(),
                      RENAME_NOREPLACE) != 0)
        return false;
    } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return false;
    }
    if (!ts_platform::SyncFolder(folder)) return false;
  }
  return true;
}

int QueueLostIndexPasses(QVCLI_AGENT::CIndexer& indexer) {
  std::vector<LibraryRecord> libraries;
  CModelLibrary::Instance()->GetAllLibrary(libraries);
  int queued = 0;
  for (const LibraryRecord& lib : libraries) {
    if (lib.IndexTime >= 0 || (lib.LibraryType != 1 && lib.LibraryType != 2)) continue;
    indexer.PushMsg(LibIndexParam{lib.LocalID, lib.LibraryType});
    ++queued;
  }
  return queued;
}

}  // namespace tessarin
