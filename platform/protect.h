// Per-user data protection: what one user account protects here only the
// same account can unprotect.
//
// A blob is AES-256-GCM under a 32-byte key kept in a file "key" of mode 0600
// in a folder of mode 0700. The key is made on first use, race-free: several
// processes starting at once end with one key. A key file that is a symlink,
// not owned by the user, readable by group or others, or not exactly 32
// bytes is refused, and nothing is protected or unprotected with it.
//
// Blob layout: "TSP" 0x01, 8-byte key id (the first bytes of the key's
// SHA-256), 12-byte random nonce, ciphertext, 16-byte tag. The magic and the
// key id are authenticated too. Anything else fails to unprotect.
#pragma once

#include <string>
#include <string_view>

namespace ts_platform {

// The folder of the user's key: $TS_PROTECT_KEY_DIR when set (tests point it
// at a temporary folder), else ".ts_protect" in the home folder that the
// password database gives for the effective user (not $HOME). Empty when
// neither is known.
std::string DefaultProtectKeyFolder();

// Reads the key from `folder`, making the folder and the key first when
// `create` is set and they are missing. False with a reason in `error`
// (which may be null) when no usable key can be had.
bool LoadProtectKey(const std::string& folder, bool create, std::string* key,
                    std::string* error);

// Protects `plain` (any bytes) into `blob`; two calls on the same text give
// different blobs. False, with `blob` empty, when no key can be had or the
// cipher fails.
bool ProtectData(std::string_view plain, std::string* blob, std::string* error = nullptr,
                 const std::string& key_folder = DefaultProtectKeyFolder());

// The reverse of ProtectData. False, with `plain` empty, for a blob of
// another form, another key or with any byte changed. Never makes a key.
bool UnprotectData(std::string_view blob, std::string* plain, std::string* error = nullptr,
                   const std::string& key_folder = DefaultProtectKeyFolder());

}  // namespace ts_platform
