#include "client/framework/getmac.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <openssl/evp.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr))
    throw std::system_error(std::make_error_code(std::errc::not_supported), "MD5");
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace

std::string MacToStr(const uint8_t* bytes, size_t count) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

std::string GetMacAddresses(bool aHash, int aAdapterCount) {
  std::vector<std::string> addresses;
  for (const ts_client::Adapter& a : ts_client::ListAdapters())
    addresses.push_back(MacToStr(a.address.data(), a.address.size()));
  return ts_client::MachineIdFromAddresses(addresses, aHash, aAdapterCount);
}

namespace ts_client {

std::vector<Adapter> ListAdapters() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0)
    throw std::system_error(errno, std::system_category(), "getifaddrs");
  std::vector<Adapter> adapters;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK))
      continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    const size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
    adapters.push_back(Adapter{a->ifa_name ? a->ifa_name : "",
                               std::vector<uint8_t>(link->sll_addr, link->sll_addr + length)});
  }
  ::freeifaddrs(list);
  return adapters;
}

std::string MachineIdFromAddresses(const std::vector<std::string>& addresses, bool hash,
                                   int adapter_count) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (adapter_count >= 0 && i >= static_cast<size_t>(adapter_count)) break;
    std::string address = Trimmed(addresses[i]);
    if (!address.empty()) kept.push_back(std::move(address));
  }
  std::sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  std::string joined;
  for (std::string& address : kept) {
    for (char& c : address)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    joined += address;
  }
  if (joined.empty()) return "unknow";
  return hash ? Md5Hex(joined) : joined;
}

}  // namespace ts_client
