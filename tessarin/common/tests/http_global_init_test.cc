// A binary of its own: what it checks happens while the process exits, and
// nothing else in it may call OpenSSL before HttpGlobalInit.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tessarin/common/http_handler.h"

namespace {

// Registered before OpenSSL's own exit handler, so it runs after it. OpenMP's
// pool threads, which nothing joins, may still be ending in OpenSSL then.
void CheckOpenSslStillUsable() {
  if (OPENSSL_init_crypto(0, nullptr) == 1) return;
  std::fputs("OpenSSL was cleaned up while the process exits\n", stderr);
  ::_exit(1);
}

TEST(HttpGlobalInitTest, LeavesOpenSslUsableWhileTheProcessExits) {
  ASSERT_EQ(std::atexit(CheckOpenSslStillUsable), 0);
  ASSERT_EQ(HttpGlobalInit(), 0);
  HttpGlobalCleanup();
}

}  // namespace
