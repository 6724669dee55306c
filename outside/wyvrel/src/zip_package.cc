/*
 * Reads and writes zip packages in memory through libzip, and moves whole files from and to disk.
 * Reading goes from coarse to fine bounds: the size of the file, the number of entries, then the
 * declared size of the part asked for, checked before memory is set aside for it. The buffers
 * handed to libzip stay owned by this code, so the bytes behind an archive must remain in place
 * until it is closed or discarded.
 */
#include "zip_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

#include "bounds.h"
#include "platform/durable_file.h"

namespace wyvrel {

namespace {

// The text belongs to the error object, so it is copied before zip_error_fini. The caller must not
// use the error again without a new init.
std::string ZipErrorText(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

}  // namespace

WyvrelStatus ReadWholeFile(const std::string& path, std::string* bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {kFileUnreadable, std::string("cannot open: ") + std::strerror(errno)};
  struct stat st;
  // The open descriptor is checked instead of the path, so type and size are those of the very
  // file that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {kFileUnreadable, "not a regular file"};
  }
  if (static_cast<size_t>(st.st_size) > kMaxFileBytes) {
    ::close(fd);
    return {kFileTooLarge, "file larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB"};
  }
  bytes->resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // read() may deliver fewer bytes than asked for, or be interrupted by a signal before it
  // delivers any.
  while (got < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes->resize(got);
  return {};
}

WyvrelStatus WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::string error;
  // Every status other than kFailed counts as written.
  if (durable::ReplaceFile(path, bytes, 0644, &error) == durable::ReplaceStatus::kFailed)
    return {kWriteFailed, "cannot write " + path + ": " + error};
  return {};
}

ZipReader::ZipReader() = default;

ZipReader::~ZipReader() {
  // Runs before bytes_ is destroyed, which the archive still reads from.
  if (archive_) zip_discard(archive_);
}

WyvrelStatus ZipReader::Open(const std::string& path) {
  WyvrelStatus read = ReadWholeFile(path, &bytes_);
  if (!read.ok()) return read;
  // An empty file is an empty archive to libzip; a package has entries.
  if (bytes_.compare(0, 4, std::string("PK\3\4", 4)) != 0)
    return {kNotZip, "not a zip archive"};
  zip_error_t error;
  zip_error_init(&error);
  // With the free flag at 0 libzip reads straight from bytes_, so bytes_ must not change while
  // archive_ is open.
  zip_source_t* src = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
  if (!src) return {kInternal, ZipErrorText(&error)};
  archive_ = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive_) {
    // The archive takes over the source only when opening succeeds; on failure it is still ours to
    // free.
    zip_source_free(src);
    return {kNotZip, "not a zip archive: " + ZipErrorText(&error)};
  }
  zip_error_fini(&error);
  // archive_ is already set at this point, and the destructor discards it after this failure too.
  if (zip_get_num_entries(archive_, 0) > kMaxPackageEntries)
    return {kFileTooLarge, "too many entries in the package"};
  return {};
}

bool ZipReader::Has(const std::string& name) const {
  return archive_ && zip_name_locate(archive_, name.c_str(), 0) >= 0;
}

std::vector<std::string> ZipReader::Names() const {
  std::vector<std::string> names;
  const zip_int64_t n = archive_ ? zip_get_num_entries(archive_, 0) : 0;
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0))
      names.emplace_back(name);
  return names;
}

WyvrelStatus ZipReader::Read(const std::string& name, std::string* bytes) const {
  const zip_int64_t index = archive_ ? zip_name_locate(archive_, name.c_str(), 0) : -1;
  if (index < 0) return {kNoDocumentPart, "no " + name + " in the package"};
  zip_stat_t st;
  zip_stat_init(&st);
  // Both sizes have to be known, because the bounds that follow are computed from them.
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
      !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
    return {kNotZip, "damaged entry " + name};
  // The added 1024 gives small parts room, as short repetitive XML packs very tightly. 100 packed
  // bytes may unpack to kMaxPackRatio * 1124 bytes, as long as that stays within kMaxPartBytes.
  if (st.size > kMaxPartBytes || st.size > kMaxPackRatio * (st.comp_size + 1024))
    return {kFileTooLarge, name + " unpacks to more than its bounds"};
  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (!file) return {kNotZip, "cannot unpack " + name};
  // Never more than the size the entry declares, whatever its data says.
  bytes->resize(static_cast<size_t>(st.size));
  size_t got = 0;
  while (got < bytes->size()) {
    const zip_int64_t n = zip_fread(file, bytes->data() + got, bytes->size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // Asks for one byte past the declared size: if it arrives, the entry holds more than it says and
  // is refused as damaged.
  char extra;
  const bool longer = zip_fread(file, &extra, 1) > 0;
  const bool failed = zip_fclose(file) != 0;
  if (got != bytes->size() || longer || failed) return {kNotZip, "damaged data in " + name};
  return {};
}

WyvrelStatus PackZip(const ZipParts& parts, int level, std::string* out) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) return {kInternal, ZipErrorText(&error)};
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(buffer);
    return {kInternal, ZipErrorText(&error)};
  }
  zip_error_fini(&error);
  // zip_close gives up the archive's reference to the buffer. This extra one keeps the packed
  // bytes readable afterwards, and every path below has to release it.
  zip_source_keep(buffer);
  bool ok = true;
  for (const auto& [name, bytes] : parts) {
    // The bytes are not copied and are read when zip_close packs them, so parts must stay
    // unchanged until then.
    zip_source_t* part = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    // With ZIP_FL_OVERWRITE a name that occurs twice replaces the earlier entry instead of
    // failing.
    const zip_int64_t index =
        part ? zip_file_add(archive, name.c_str(), part, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      // zip_file_add takes the source over only when it succeeds.
      if (part) zip_source_free(part);
      ok = false;
      break;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                             static_cast<zip_uint32_t>(level));
  }
  // A failed zip_close leaves the archive open, so both kinds of failure end in zip_discard.
  if (!ok || zip_close(archive) != 0) {
    zip_discard(archive);
    zip_source_free(buffer);
    return {kInternal, "cannot pack the package"};
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(buffer, &st) != 0 || zip_source_open(buffer) != 0) {
    zip_source_free(buffer);
    return {kInternal, "cannot read the packed package"};
  }
  out->resize(static_cast<size_t>(st.size));
  const zip_int64_t n = zip_source_read(buffer, out->data(), st.size);
  zip_source_close(buffer);
  zip_source_free(buffer);
  if (n != static_cast<zip_int64_t>(st.size)) return {kInternal, "short packed package"};
  return {};
}

}  // namespace wyvrel
