/*
 * Feeds the text twice into one SHA-1 and joins the digest words as hexadecimal.
 */
#include "tessarin/model/user_key.h"

#include <boost/uuid/detail/sha1.hpp>
#include <cstdio>

namespace tessarin {

std::string MakeUserKey(const std::string& key_text) {
  boost::uuids::detail::sha1 sha;
  for (int i = 0; i < 2; ++i) sha.process_bytes(key_text.data(), key_text.size());
  boost::uuids::detail::sha1::digest_type digest;
  sha.get_digest(digest);
  std::string key;
  char word[16];
  for (unsigned int w : digest) {
    // Unpadded: 0x0000abcd adds "abcd". Padding would change the names of existing database files.
    std::snprintf(word, sizeof word, "%x", w);
    key += word;
  }
  return key;
}

}  // namespace tessarin
