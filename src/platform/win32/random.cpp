// Random port: the system's preferred cryptographic generator.
#include <windows.h>
// windows.h first: bcrypt.h builds on its types.
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>

#include "platform/random.h"
#include "platform/win32/ports.h"

namespace corvantix::platform::win32 {

namespace {

class Win32Random final : public Random {
 public:
  void fill(std::uint8_t* out, std::size_t size) const override {
    while (size > 0) {
      const ULONG chunk = size > (1u << 30) ? (1u << 30) : static_cast<ULONG>(size);
      if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        // Ids from unfilled bytes would repeat; better to stop than to hand them out.
        std::fputs("corvantix: the system random generator failed\n", stderr);
        std::abort();
      }
      out += chunk;
      size -= chunk;
    }
  }
};

}  // namespace

std::unique_ptr<Random> make_random() { return std::make_unique<Win32Random>(); }

}  // namespace corvantix::platform::win32
