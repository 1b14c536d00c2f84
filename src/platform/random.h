#pragma once
// Random ids from the platform's cryptographic generator.
#include <array>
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

// The ids of uuid_v4 for a scan that hands out one per item: the generator is called
// once per few hundred ids, since a call costs as much as formatting a hundred of them.
// Not shared between threads.
class UuidBatch {
 public:
  explicit UuidBatch(const Random& random) : random_(random) {}
  UuidBatch(const UuidBatch&) = delete;
  UuidBatch& operator=(const UuidBatch&) = delete;

  std::string next();

 private:
  static constexpr std::size_t kIds = 256;
  const Random& random_;
  std::array<std::uint8_t, 16 * kIds> bytes_{};
  std::size_t used_ = kIds;
};

}  // namespace corvantix::platform
