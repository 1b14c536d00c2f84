// Contract of the SHA-256 port against the published test vectors.
#include "platform/hashing.h"

#include <gtest/gtest.h>

#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

struct Vector {
  std::string input;
  std::string digest;
};

TEST(HashingPort, KnownVectors) {
  testing::TempRoot root;
  // The last input is 56 bytes long. Padding adds one marker byte and an 8-byte length, 65 bytes
  // in all, so it spills into a second 64-byte block.
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(to_hex(sha256_of(*root.ctx().hashing, v.input)), v.digest) << v.input;
  }
}

TEST(HashingPort, MillionAsStreamedInUnevenChunks) {
  testing::TempRoot root;
  auto h = root.ctx().hashing->sha256();
  // 997 leaves 37 over 64, so the block boundary shifts with each update. The total is 1003 full
  // chunks (999991 bytes) and a last one of 9.
  const std::string chunk(997, 'a');  // not a multiple of the 64-byte block
  size_t left = 1000000;
  while (left > 0) {
    // Taking the smaller value keeps the unsigned count from wrapping below zero on the last
    // chunk.
    size_t n = std::min(left, chunk.size());
    h->update(std::string_view(chunk).substr(0, n));
    left -= n;
  }
  EXPECT_EQ(to_hex(h->finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace corvantix::platform
