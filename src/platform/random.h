#pragma once
// Random ids from the platform's cryptographic generator.
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvantix::platform {

class Random {
 public:
  virtual ~Random() = default;
  virtual void fill(std::uint8_t* out, std::size_t size) const = 0;
};

// Lower-case hyphenated version 4 UUID.
std::string uuid_v4(const Random& random);

}  // namespace corvantix::platform
