/*
 * Fills buffers with bytes from OpenSSL's generator and ends the process when that fails, so
 * callers have no error to check.
 */
#include "platform/linux/linux_random.h"

#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace corvantix::platform::linux_standin {

namespace {

class OpenSslRandom final : public Random {
 public:
  void fill(std::uint8_t* out, std::size_t size) const override {
    while (size > 0) {
      // RAND_bytes takes its length as an int, so a buffer beyond INT_MAX bytes is filled in
      // several passes.
      int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
      // Ids that could be guessed would be worse than stopping.
      if (RAND_bytes(out, chunk) != 1) {
        std::fputs("corvantix: the random generator failed\n", stderr);
        std::abort();
      }
      out += chunk;
      size -= static_cast<std::size_t>(chunk);
    }
  }
};

}  // namespace

std::unique_ptr<Random> make_random() { return std::make_unique<OpenSslRandom>(); }

}  // namespace corvantix::platform::linux_standin
