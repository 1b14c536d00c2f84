#pragma once
// The file patterns of the scan engines, matched against a path relative to a scan
// root written with "/" between names.
//
//   *        any run of characters, "/" included, so "*.log" matches at every depth
//   ?        any one character, "/" included
//   **       as a whole segment followed by "/" ("**/x", "a/**/x"): any number of
//            folders, none included; anywhere else the same as "*"
//   [abc]    one character of a class; ranges "a-z"; "!" or "^" first negates;
//            a "]" right after the opening (or after the negation) is a member
//   {a,b}    alternatives, each a pattern of its own (they may nest)
//
// Matching is case-sensitive and compares whole characters (UTF-8). A "\" is either a
// plain character or a separator written like "/", as the engine using the pattern
// decides. There is no escape character: "[*]" matches a literal "*". A pattern that
// does not compile (an unclosed "[" or "{", a "}" without its "{", a range whose ends
// are reversed) is refused, and glob sets leave it out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantix {

enum class GlobBackslash : std::uint8_t {
  plain,      // "\" is a character like any other
  separator,  // "\" stands for "/"
};

struct GlobOptions {
  GlobBackslash backslash = GlobBackslash::plain;
};

class Glob {
 public:
  // Empty when the pattern does not compile.
  static std::optional<Glob> compile(std::string_view pattern, GlobOptions options = {});

  bool matches(std::string_view text) const;

  struct Node;
  struct Sequence {
    std::vector<Node> nodes;
  };
  struct CharClass {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
  };

 private:
  enum class Shape : std::uint8_t { general, exact, prefix, suffix, infix, everything };

  Glob() = default;
  void find_shape();

  Sequence top_;
  std::vector<CharClass> classes_;
  std::vector<std::vector<Sequence>> alternatives_;
  // Patterns made of one literal and stars are matched without the general machine.
  Shape shape_ = Shape::general;
  std::string literal_;

  friend struct GlobParser;
  friend struct GlobMatcher;
};

struct Glob::Node {
  enum class Kind : std::uint8_t {
    literal,       // `text`
    any_char,      // "?"
    star,          // "*"
    any_folders,   // "**/" as a segment: nothing, or anything that ends in "/"
    char_class,    // `index` into the classes
    alternatives,  // `index` into the alternative groups
  };
  Kind kind = Kind::literal;
  std::string text;
  std::uint32_t index = 0;
};

// The compiled form of a pattern list: the valid patterns, in list order.
class GlobSet {
 public:
  GlobSet() = default;
  static GlobSet compile(const std::vector<std::string>& patterns, GlobOptions options = {});

  // True when at least one pattern compiled; a set without one filters nothing.
  bool filters() const { return !globs_.empty(); }
  std::size_t size() const { return globs_.size(); }
  bool matches_any(std::string_view text) const;

 private:
  std::vector<Glob> globs_;
};

}  // namespace corvantix
