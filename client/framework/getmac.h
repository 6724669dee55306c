// A stable id of the computer from the hardware addresses of its network
// adapters, the "mac" of every usage record.
//
// The adapters are the link-level (AF_PACKET) entries of getifaddrs in the
// order it lists them, loopback left out: Linux lists its address as
// 00-00-00-00-00-00, and the adapter list the id was first made from did not
// hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes as two-digit upper-case hexadecimal numbers joined by '-'
// (six bytes give 17 characters); "" for a count of 0.
std::string MacToStr(const uint8_t* bytes, size_t count);

// The id over the first `aAdapterCount` adapters (-1: all): their
// addresses sorted and joined, as the MD5 digest of the joined text in 32
// lower-case hexadecimal digits when `aHash` is set; "unknow" when no
// adapter has an address. Throws std::system_error when the adapters cannot
// be listed.
std::string GetMacAddresses(bool aHash, int aAdapterCount);

namespace ts_client {

struct Adapter {
  std::string name;
  std::vector<uint8_t> address;  // empty when it has none
};

// The adapters as GetMacAddresses sees them. Throws std::system_error.
std::vector<Adapter> ListAdapters();

// GetMacAddresses over addresses already made text (MacToStr), in the
// adapters' order.
std::string MachineIdFromAddresses(const std::vector<std::string>& addresses, bool hash,
                                   int adapter_count);

}  // namespace ts_client
