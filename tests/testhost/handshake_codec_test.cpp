// The pieces of the WebSocket handshake: SHA-1, Base64 and the accept key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base64.h"
#include "testhost/sha1.h"
#include "testhost/websocket.h"

namespace corvantix::testhost {
namespace {

std::string hex(const Sha1Digest& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : d) {
    // High half first, so the byte 0xda prints as "da" and twenty bytes give forty characters.
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Padding adds at least nine bytes, one marker and eight for the length: 55 + 9 fills one 64-byte
// block, 56 + 9 needs a second, and 119 + 9 fills two exactly.
TEST(TestHostSha1, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // Lengths around the block edges: 55 still fits the length in one block, 56 does not.
  const std::vector<Case> cases = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(sha1(c.input)), c.digest) << c.input.size();
}

// One to six letters cover every remainder modulo three, hence every amount of padding. The last
// input needs its explicit length, or the string would stop at the zero byte; its high bytes would
// expose sign extension.
TEST(TestHostBase64, StandardVectors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFF\xFE\x00\x01", 4), "//4AAQ=="},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << in;
}

// The protocol hashes the key as the text it arrives in, joined to a fixed GUID, and does not
// decode it first.
TEST(TestHostWebSocket, AcceptKeyOfTheProtocolsExample) {
  EXPECT_EQ(websocket_accept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

}  // namespace
}  // namespace corvantix::testhost
