// The library's one export.
#include "corvasse/textrules/utf_convert.h"
#include "upgrade_check.h"
#include "vantrel.h"
#include "vantrel_codes.h"

extern "C" int Morbith(const char16_t* cfgPath, IVantrelCallback* cb) {
  if (!cfgPath) return vantrel::kBadArguments;
  return vantrel::CheckForUpgrade(vantrel::Utf16ToUtf8(std::u16string_view(cfgPath)), cb);
}
