/*
 * Reduces names to letters and digits, so that differences in spacing, punctuation and ASCII case
 * disappear. Both functions walk the code points with the same character test: one joins what
 * passes, the other treats what fails as a word boundary.
 */
#include "apps/app_name.h"

#include <algorithm>
#include <array>

#include "core/text.h"
#include "core/unicode_class.h"

namespace corvantix::apps {

namespace {

bool is_name_char(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  }
  return is_alphanumeric(cp);
}

char32_t ascii_lower_char(char32_t cp) { return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp; }

// Words that name what every installer ships (a helper, an updater) rather than the
// program; words of 10 bytes or more are never stop words.
constexpr std::array<std::string_view, 15> kStopWords = {
    "setup",  "tools",   "agent",   "update",  "uninst",   "client",    "helper",   "common",
    "shared", "install", "updater", "service", "launcher", "installer", "uninstall"};

// Compares whole words exactly, so the word must already be lower-cased.
bool is_stop_word(std::string_view word) {
  return std::find(kStopWords.begin(), kStopWords.end(), word) != kStopWords.end();
}

}  // namespace

std::string normalize_app_name(std::string_view text) {
  std::string out;
  for (char32_t cp : chars_to_vec(text)) {
    if (is_name_char(cp)) append_utf8(out, ascii_lower_char(cp));
  }
  return out;
}

std::vector<std::string> app_name_tokens(std::string_view display_name) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    // The size is in UTF-8 bytes, not characters. "Foo Player Setup 64" gives only "player": "foo"
    // and "64" are too short and "setup" is a stop word.
    if (word.size() >= 5 && !is_stop_word(word)) words.push_back(word);
    word.clear();
  };
  for (char32_t cp : chars_to_vec(display_name)) {
    if (is_name_char(cp)) {
      append_utf8(word, ascii_lower_char(cp));
    } else {
      flush();
    }
  }
  // A name that ends in a letter or digit has no boundary after its last word.
  flush();
  return words;
}

}  // namespace corvantix::apps
