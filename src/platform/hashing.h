#pragma once
// SHA-256 through the platform (OpenSSL on Linux, BCrypt on Windows).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvantix::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  virtual ~Sha256() = default;
  virtual void update(std::string_view data) = 0;
  virtual Sha256Digest finish() = 0;
};

class Hashing {
 public:
  virtual ~Hashing() = default;
  virtual std::unique_ptr<Sha256> sha256() const = 0;
};

std::string to_hex(const Sha256Digest& digest);
Sha256Digest sha256_of(const Hashing& hashing, std::string_view data);

}  // namespace corvantix::platform
