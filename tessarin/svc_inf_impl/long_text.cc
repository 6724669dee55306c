/*
 * The limit counts bytes, the cut characters: 1001 three-byte characters, 3003 bytes, shrink to
 * 1000 characters, 3000 bytes.
 */
#include "tessarin/svc_inf_impl/long_text.h"

#include <cstdlib>

#include "tessarin/common/common_utils.h"

namespace tessarin {

bool CutLongText(std::string& text) {
  if (text.size() <= kLongTextBytes) return false;
  char* cut = Utf8Substr(text.c_str(), 0, kLongTextCutChars);
  text = cut ? cut : "";
  std::free(cut);
  return true;
}

}  // namespace tessarin
