// The updater's job: the file Morbith.json beside the program, a JSON
// object whose values are read as text (morbith/json_obj.h):
//
//   {"Version": "2.1.0",                        read, not used
//    "Url": "https://host/dl/setup.deb",        the setup file, http or https
//    "SavePath": "/home/me/Downloads",          the folder to save it in
//    "Sha256": "9f86d0…"}                       optional: the file's digest
//
// Other keys are ignored. A byte-order mark decides the encoding (UTF-8,
// UTF-16 in either order); without one the file is UTF-8. There is a job
// when Url and SavePath are not blank; the values are kept as read.
#pragma once

#include <string>

struct TUpgradeParams {
  std::string Version;
  std::string SetUpUrl;
  std::string SavePath;
  std::string Sha256;  // hexadecimal; empty: not checked
};

namespace morbith {

// Larger job files are refused: no job comes near it.
constexpr size_t kMaxJobFileBytes = size_t{1} << 20;

// "<the program's folder>/Morbith.json".
std::string JobFilePath();

}  // namespace morbith

// Reads the job at `aPath` into *aParams. False, with *aParams cleared,
// when there is no job: no file, a file too large or unreadable, text that
// is no JSON object, or a blank Url or SavePath.
bool LoadUpgradeParams(const std::string& aPath, TUpgradeParams* aParams);
