// The write rule, the creator rule and the length limits of new entries.
#include "tessarin/svc_inf_impl/entry_rules.h"

#include <algorithm>
#include <cstdlib>

#include "tessarin/common/common_utils.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/model/library_record.h"
#include "tessarin/model/model_library.h"
#include "tessarin/common/result_codes.h"

namespace tessarin {

namespace {

constexpr int kWritableClasses =
    LibraryClassBit::kOwn | LibraryClassBit::kListType4 | LibraryClassBit::kSharedIn;
constexpr int kAnyoneChangesClasses = LibraryClassBit::kOwn | LibraryClassBit::kListType4;

// The length of the sequence that `lead` starts in valid UTF-8; 0 for a
// byte that starts none.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

int WriteRuleForAdd(CModelLibrary& library, int lib_id) {
  // A failed look-up answers a negative code, whose bits would pass.
  const int library_class = library.GetLibraryClass(lib_id);
  if (library_class < 0) return kLibraryNotLoaded;
  return WriteRule(library, lib_id, library_class);
}

int WriteRule(CModelLibrary& library, int lib_id, int library_class) {
  if ((library_class & kWritableClasses) != 0 || library.IsGroupLibrary(lib_id)) return 0;
  return LIB_PERMISSION_ERROR;
}

int CreatorRule(int library_class, const CorpusRecord& entry, const std::string& user_id) {
  if ((library_class & kAnyoneChangesClasses) != 0 || entry.CreatorID == user_id) return 0;
  return LIB_PERMISSION_ERROR;
}

std::string WholeUtf8Prefix(std::string_view text, size_t max_bytes) {
  size_t end = std::min(text.size(), max_bytes);
  // The last sequence's lead lies at most three continuation bytes back.
  for (size_t lead = end; lead > 0 && end - lead < 4;) {
    --lead;
    const auto byte = static_cast<unsigned char>(text[lead]);
    if ((byte & 0xC0) == 0x80) continue;
    if (SequenceLength(byte) > end - lead) end = lead;
    break;
  }
  return std::string(text.substr(0, end));
}

std::string LimitTermSource(const std::string& source) {
  return WholeUtf8Prefix(source, kTermSourceBytes);
}

bool LimitSentSource(std::string& source) {
  if (source.size() <= kSentLongBytes) return false;
  char* kept = Utf8Substr(source.c_str(), 0, kSentKeptChars);
  const std::string cut = kept ? kept : "";
  std::free(kept);
  // A lead byte near the end of the text may promise more bytes than follow.
  source = WholeUtf8Prefix(cut, cut.size());
  return true;
}

}  // namespace tessarin
