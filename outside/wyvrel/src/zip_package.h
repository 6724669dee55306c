// DOCX packages through libzip: reading one part with its size bounded, and
// writing a package whole into memory, so that the file is replaced in one
// durable step.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wyvrel_library.h"

struct zip;

namespace wyvrel {

// A package opened for reading. The archive's bytes are held in memory.
class ZipReader {
 public:
  ZipReader();
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // kFileUnreadable, kFileTooLarge or kNotZip on failure.
  WyvrelStatus Open(const std::string& path);
  bool Has(const std::string& name) const;
  // The unpacked part (kNoDocumentPart when missing, kFileTooLarge past the
  // bounds, kNotZip when the data is damaged).
  WyvrelStatus Read(const std::string& name, std::string* bytes) const;
  // The names of every entry, in archive order.
  std::vector<std::string> Names() const;

 private:
  std::string bytes_;
  zip* archive_ = nullptr;
};

// The deflate level of the packages a build writes: drafts and final
// drafts are written far more often than their size matters, and level 1
// packs their XML within a few percent of level 6 at a third of the time.
constexpr int kPackLevel = 1;

// Parts of a new package: name and bytes, in the order written.
using ZipParts = std::vector<std::pair<std::string, std::string>>;

// The bytes of a zip archive of the parts, deflated at `level` (1 to 9).
WyvrelStatus PackZip(const ZipParts& parts, int level, std::string* out);

// Reads a whole file of at most kMaxFileBytes.
WyvrelStatus ReadWholeFile(const std::string& path, std::string* bytes);

// Replaces the file durably (temporary file, fsync, rename).
WyvrelStatus WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace wyvrel
