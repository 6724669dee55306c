// The setup file's address: the name it is saved under, and the address
// as it is requested.
#pragma once

#include <string>

namespace morbith {

// What follows the address's last '/', a query or fragment included
// ("setup.exe?v=2"); empty when that is empty, "." or "..", which would
// name the folder itself or its parent.
std::string SetupFileName(const std::string& url);

// The address with the bytes an address may not hold percent-encoded
// (blanks and other control characters, "\"<>\\^`{|}" and every byte from
// 0x7F up, so UTF-8 text too); its structure, '%' and the reserved
// characters stay as they are.
std::string EncodeAddress(const std::string& url);

}  // namespace morbith
