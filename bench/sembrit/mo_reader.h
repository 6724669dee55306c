// A small reader of GNU gettext message catalogues (.mo files): the pairs of
// original and translated text, in file order.
#pragma once

#include <string>
#include <vector>

namespace bench_sembrit {

struct MoMessage {
  std::string original;     // msgid without its context; the singular form
  std::string translation;  // the first form
};

// Reads every message of the file, the header entry (empty msgid) included.
// False when the file is not a catalogue or its tables point outside it.
bool ReadMo(const std::string& path, std::vector<MoMessage>* out);

}  // namespace bench_sembrit
