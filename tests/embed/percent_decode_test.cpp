// Percent-decoding of request paths.
#include "embed/percent_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace corvantix::embed {
namespace {

TEST(EmbedPercentDecode, DecodesTwoHexDigitEscapesAndKeepsEverythingElse) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"/hello%20world.txt", "/hello world.txt"},
      {"%41%62", "Ab"},
      {"%4a%4A", "JJ"},  // either letter case
      {"%2Fassets%2fapp.js", "/assets/app.js"},
      {"%C3%A9", "\xC3\xA9"},  // bytes, not characters
      {"a%00b", std::string("a\0b", 3)},
      {"%2541", "%41"},  // decoded once only
      {"%%41", "%A"},
      {"100%", "100%"},  // escapes cut short stay as they are
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"a+b", "a+b"},  // no form decoding in a path
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace corvantix::embed
