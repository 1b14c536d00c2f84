// Reading the published digest out of a checksum file's first 4,096 bytes.
#include <gtest/gtest.h>

#include "update/update_download.h"

namespace corvantix::update {
namespace {

const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The limit cases are built by padding. With 4,090 spaces just 6 of the 64 digits fit before the
// cut, so no full digest is left. With 4,095 spaces the cut keeps the first byte of a two-byte
// character, which is reported as invalid UTF-8. The last case puts a good digest before a bad
// byte and still fails, so the text must be valid before a digest is accepted.
TEST(UpdateChecksumFile, YieldsTheFirstFullDigestToken) {
  struct Case {
    const char* label;
    std::string text;
    std::string expected;  // the digest, or the failure text
  } cases[] = {
      {"GNU form", kDigest + "  corvantix-0.6.0-setup.msi\n", kDigest},
      {"BSD form", "SHA256 (corvantix-0.6.0-setup.msi) = " + kDigest + "\n", kDigest},
      {"upper case is lowered", upper(kDigest) + " *setup.msi\r\n", kDigest},
      {"a comment line is skipped", "# " + kDigest + "\n" + std::string(64, 'a') + "\n",
       std::string(64, 'a')},
      {"blank lines and Unicode white space", "\n\n\xE2\x80\x83" + kDigest + "\xC2\xA0x\n",
       kDigest},
      {"shorter and longer runs are passed over",
       std::string(63, 'c') + " " + std::string(65, 'd') + " " + kDigest, kDigest},
      {"not hexadecimal", std::string(63, 'a') + "g",
       "checksum file contained no valid SHA-256 digest"},
      {"empty", "", "checksum file contained no valid SHA-256 digest"},
      {"the digest starts after byte 4,096", std::string(4096, ' ') + kDigest,
       "checksum file contained no valid SHA-256 digest"},
      {"the digest crosses byte 4,096", std::string(4090, ' ') + kDigest,
       "checksum file contained no valid SHA-256 digest"},
      {"the cut falls inside a character", std::string(4095, ' ') + "\xC3\xA9" + kDigest,
       "checksum read failed: stream did not contain valid UTF-8"},
      {"bytes that are not UTF-8", kDigest + "\n\xFF\n",
       "checksum read failed: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    Result<std::string> got = read_expected_sha256(c.text);
    // One comparison covers both outcomes: the digest on success, the error text on failure.
    EXPECT_EQ(got ? *got : got.error(), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace corvantix::update
