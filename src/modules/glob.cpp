/*
 * Compiles a file pattern into a sequence of nodes and matches text by carrying a set of reachable
 * byte offsets through them, so nothing is ever backtracked. Glob::compile runs GlobParser, which
 * fills the top sequence and the two side tables that nodes refer to by index; find_shape then
 * picks a shortcut for simple patterns. Glob::matches answers the shortcuts with plain string
 * operations and leaves the rest to GlobMatcher. Parser and matcher both cut characters with
 * decode_at, so malformed UTF-8 is split the same way on both sides.
 */
#include "modules/glob.h"

#include <algorithm>
#include <utility>

namespace corvantix {

namespace {

// Deeper brace nesting than any real pattern needs; it bounds the parser's recursion.
constexpr int kMaxNesting = 32;

// UTF-8 continuation bytes have the bit form 10xxxxxx.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// One character at `pos`: its code point and byte length. A byte that starts no valid
// sequence counts as one character of its own.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  // A sequence cut off by the end of the text falls back to a single byte. The returned length is
  // at least 1 and stays inside the text, which the callers' loops and index arithmetic rely on;
  // `pos` itself must be a valid index.
  if (length == 0 || pos + length > text.size()) return {0xFFFD, 1};
  char32_t cp = length == 1   ? lead
                : length == 2 ? (lead & 0x1F)
                : length == 3 ? (lead & 0x0F)
                              : (lead & 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    // Only the lead byte is used up here; the bytes after it are decoded on their own.
    if (!is_continuation(byte)) return {0xFFFD, 1};
    // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (byte & 0x3F);
  }
  return {cp, length};
}

}  // namespace

// Recursive descent over `pattern` with one shared cursor, `pos`. When a method returns false the
// glob may be half filled, and compile() throws it away.
struct GlobParser {
  std::string_view pattern;
  Glob& glob;
  std::size_t pos = 0;

  // Where a branch of braces begins that stands at the start of a segment (its "{"
  // does): each branch is a pattern of its own, so "{**/x,y}" is "**/x" or "y".
  std::vector<std::size_t> segment_branches{};

  bool at_segment_start(std::size_t star_begin) const {
    return star_begin == 0 || pattern[star_begin - 1] == '/' ||
           std::find(segment_branches.begin(), segment_branches.end(), star_begin) !=
               segment_branches.end();
  }

  // Neighbouring characters are merged into one node, so "*.log" becomes a star and the single
  // literal ".log", the form find_shape looks for.
  static void push_literal(Glob::Sequence& seq, std::string_view text) {
    if (!seq.nodes.empty() && seq.nodes.back().kind == Glob::Node::Kind::literal) {
      seq.nodes.back().text.append(text);
      return;
    }
    Glob::Node node;
    node.text = std::string(text);
    seq.nodes.push_back(std::move(node));
  }

  static void push(Glob::Sequence& seq, Glob::Node::Kind kind, std::uint32_t index = 0) {
    Glob::Node node;
    node.kind = kind;
    node.index = index;
    seq.nodes.push_back(std::move(node));
  }

  // Reads up to the end of the pattern, or inside braces up to the "," or "}" that ends
  // the branch (left unread).
  bool sequence(Glob::Sequence& seq, int depth) {
    while (pos < pattern.size()) {
      const char c = pattern[pos];
      // At depth 0 a "," is an ordinary character and falls through to the literal case.
      if (depth > 0 && (c == ',' || c == '}')) return true;
      if (c == '}') return false;  // closes no group
      if (c == '*') {
        const std::size_t begin = pos;
        while (pos < pattern.size() && pattern[pos] == '*') ++pos;
        const bool recursive = pos - begin >= 2 && at_segment_start(begin) &&
                               pos < pattern.size() && pattern[pos] == '/';
        if (recursive) {
          ++pos;  // the "/" belongs to the folders it stands for
          push(seq, Glob::Node::Kind::any_folders);
        } else {
          push(seq, Glob::Node::Kind::star);
        }
      } else if (c == '?') {
        ++pos;
        push(seq, Glob::Node::Kind::any_char);
      } else if (c == '[') {
        if (!char_class(seq)) return false;
      } else if (c == '{') {
        if (!alternatives(seq, depth)) return false;
      } else {
        // The character is copied whole, so a multi-byte one is never split between nodes. A "]"
        // outside a class also lands here as a literal.
        const auto [cp, length] = decode_at(pattern, pos);
        (void)cp;
        push_literal(seq, pattern.substr(pos, length));
        pos += length;
      }
    }
    // Inside braces the end of the pattern also gives true; alternatives() then sees that the
    // group is unclosed.
    return true;
  }

  bool char_class(Glob::Sequence& seq) {
    ++pos;  // "["
    Glob::CharClass cls;
    if (pos < pattern.size() && (pattern[pos] == '!' || pattern[pos] == '^')) {
      cls.negated = true;
      ++pos;
    }
    bool first = true;
    while (true) {
      if (pos >= pattern.size()) return false;
      // "[]a]" holds "]" and "a", while "[]" alone runs to the end of the pattern and is refused.
      if (pattern[pos] == ']' && !first) {
        ++pos;
        break;
      }
      first = false;
      const auto [low, low_length] = decode_at(pattern, pos);
      pos += low_length;
      // A single member is kept as a range of one character, so in_class has only one case to
      // test. "[a-c-]" yields a to c and then "-" to "-".
      char32_t high = low;
      // "a-z" is a range; a "-" first or last in the class is a member.
      if (pos + 1 < pattern.size() && pattern[pos] == '-' && pattern[pos + 1] != ']') {
        ++pos;
        const auto [end, end_length] = decode_at(pattern, pos);
        pos += end_length;
        if (end < low) return false;
        high = end;
      }
      cls.ranges.emplace_back(low, high);
    }
    glob.classes_.push_back(std::move(cls));
    // The index is that of the class just added, so the push into `classes_` has to come first.
    push(seq, Glob::Node::Kind::char_class, static_cast<std::uint32_t>(glob.classes_.size() - 1));
    return true;
  }

  bool alternatives(Glob::Sequence& seq, int depth) {
    // The top level calls this with depth 0, so 32 nested groups are accepted and a 33rd makes the
    // pattern fail.
    if (depth >= kMaxNesting) return false;
    // Has to be asked before the "{" is skipped, since it concerns the position of the brace
    // itself.
    const bool at_segment = at_segment_start(pos);
    ++pos;  // "{"
    std::vector<Glob::Sequence> branches;
    while (true) {
      Glob::Sequence branch;
      if (at_segment) segment_branches.push_back(pos);
      if (!sequence(branch, depth + 1)) return false;
      branches.push_back(std::move(branch));
      if (pos >= pattern.size()) return false;  // unclosed
      // Inside braces sequence() stops before the end only at "," or "}", so anything but "}"
      // starts another branch. An empty branch is valid: "{a,}" matches "a" or nothing.
      const char end = pattern[pos++];
      if (end == '}') break;
    }
    // Nested groups were added while the branches were parsed, so this group's index is known only
    // now.
    glob.alternatives_.push_back(std::move(branches));
    push(seq, Glob::Node::Kind::alternatives,
         static_cast<std::uint32_t>(glob.alternatives_.size() - 1));
    return true;
  }
};

// Runs a sequence over a set of reachable positions (one flag per byte offset).
struct GlobMatcher {
  const Glob& glob;
  std::string_view text;

  // Keeps a star from stopping inside a multi-byte character, where a following "?" would take the
  // rest of it for a character.
  bool boundary(std::size_t pos) const {
    return pos == text.size() || !is_continuation(static_cast<unsigned char>(text[pos]));
  }

  // A malformed byte arrives as U+FFFD, so a negated class that does not list that character
  // accepts it.
  bool in_class(const Glob::CharClass& cls, char32_t cp) const {
    bool found = false;
    for (const auto& [low, high] : cls.ranges) {
      if (cp >= low && cp <= high) {
        found = true;
        break;
      }
    }
    return found != cls.negated;
  }

  // Flag p means that the nodes so far can use up exactly the first p bytes. For "a*b" on "aab"
  // the set goes from {0} to {1}, then {1,2,3}, then {3}, which is the end of the text. The flags
  // are taken by value because a group runs each branch from the same set.
  std::vector<std::uint8_t> run(const Glob::Sequence& seq, std::vector<std::uint8_t> cur) const {
    const std::size_t n = text.size();
    std::vector<std::uint8_t> next(n + 1, 0);
    for (const Glob::Node& node : seq.nodes) {
      std::fill(next.begin(), next.end(), 0);
      const auto first = std::find(cur.begin(), cur.end(), 1);
      if (first == cur.end()) return cur;  // nothing reachable: no match
      const std::size_t lowest = static_cast<std::size_t>(first - cur.begin());
      switch (node.kind) {
        case Glob::Node::Kind::literal:
          // The loop bound keeps both the comparison and the flag it sets inside the text.
          for (std::size_t p = lowest; p + node.text.size() <= n; ++p) {
            if (cur[p] && text.compare(p, node.text.size(), node.text) == 0) {
              next[p + node.text.size()] = 1;
            }
          }
          break;
        case Glob::Node::Kind::any_char:
          for (std::size_t p = lowest; p < n; ++p) {
            if (cur[p]) next[p + decode_at(text, p).second] = 1;
          }
          break;
        case Glob::Node::Kind::char_class: {
          const Glob::CharClass& cls = glob.classes_[node.index];
          for (std::size_t p = lowest; p < n; ++p) {
            if (!cur[p]) continue;
            const auto [cp, length] = decode_at(text, p);
            if (in_class(cls, cp)) next[p + length] = 1;
          }
          break;
        }
        case Glob::Node::Kind::star:
          // Every later position is reachable from the lowest one.
          for (std::size_t q = lowest; q <= n; ++q) {
            if (boundary(q)) next[q] = 1;
          }
          break;
        case Glob::Node::Kind::any_folders:
          next = cur;
          for (std::size_t q = lowest + 1; q <= n; ++q) {
            if (text[q - 1] == '/') next[q] = 1;
          }
          break;
        case Glob::Node::Kind::alternatives:
          for (const Glob::Sequence& branch : glob.alternatives_[node.index]) {
            const std::vector<std::uint8_t> reached = run(branch, cur);
            // The group reaches whatever at least one branch reaches, and branches may end at
            // different offsets.
            for (std::size_t q = 0; q <= n; ++q) next[q] |= reached[q];
          }
          break;
      }
      cur.swap(next);
    }
    return cur;
  }
};

std::optional<Glob> Glob::compile(std::string_view pattern, GlobOptions options) {
  std::string own;
  if (options.backslash == GlobBackslash::separator) {
    own = std::string(pattern);
    std::replace(own.begin(), own.end(), '\\', '/');
    // The view now points into `own`, which therefore has to live until parsing is done. The nodes
    // copy their text, so the finished glob keeps no view of either string. The text given to
    // matches() is not converted.
    pattern = own;
  }
  Glob glob;
  GlobParser parser{pattern, glob};
  if (!parser.sequence(glob.top_, 0)) return std::nullopt;
  glob.find_shape();
  return glob;
}

void Glob::find_shape() {
  using Kind = Node::Kind;
  // "**/" before "*" adds nothing: "*" already crosses folders.
  std::vector<Node> reduced;
  for (Node& node : top_.nodes) {
    if (node.kind == Kind::star && !reduced.empty() &&
        (reduced.back().kind == Kind::star || reduced.back().kind == Kind::any_folders)) {
      reduced.back().kind = Kind::star;
      continue;
    }
    reduced.push_back(std::move(node));
  }
  top_.nodes = std::move(reduced);

  const auto& nodes = top_.nodes;
  auto is = [&](std::size_t i, Kind kind) { return nodes[i].kind == kind; };
  // A star stops only between characters, so a literal after one must begin a character
  // of the text. Byte searches cannot see that for a literal that begins with a
  // continuation byte (only a malformed pattern has one): the general machine takes it.
  auto after_star = [&](std::size_t i) {
    return nodes[i].text.empty() || !is_continuation(static_cast<unsigned char>(nodes[i].text[0]));
  };
  shape_ = Shape::general;
  if (nodes.empty()) {
    // `literal_` stays empty, so an empty pattern matches only an empty text.
    shape_ = Shape::exact;
  } else if (nodes.size() == 1 && is(0, Kind::literal)) {
    shape_ = Shape::exact;
    literal_ = nodes[0].text;
  } else if (nodes.size() == 1 && is(0, Kind::star)) {
    shape_ = Shape::everything;
  } else if (nodes.size() == 2 && is(0, Kind::star) && is(1, Kind::literal) && after_star(1)) {
    shape_ = Shape::suffix;
    literal_ = nodes[1].text;
  } else if (nodes.size() == 2 && is(0, Kind::literal) && is(1, Kind::star)) {
    // No after_star check is needed: the literal starts at offset 0, and the end of the text is
    // always a boundary the star can reach.
    shape_ = Shape::prefix;
    literal_ = nodes[0].text;
  } else if (nodes.size() == 3 && is(0, Kind::star) && is(1, Kind::literal) && is(2, Kind::star) &&
             after_star(1)) {
    shape_ = Shape::infix;
    literal_ = nodes[1].text;
  }
}

bool Glob::matches(std::string_view text) const {
  switch (shape_) {
    case Shape::exact:
      return text == literal_;
    case Shape::prefix:
      return text.starts_with(literal_);
    case Shape::suffix:
      return text.ends_with(literal_);
    case Shape::infix:
      return text.find(literal_) != std::string_view::npos;
    case Shape::everything:
      return true;
    case Shape::general:
      break;
  }
  std::vector<std::uint8_t> start(text.size() + 1, 0);
  // Starting from offset 0 alone and accepting only the offset past the last byte anchors the
  // pattern at both ends.
  start[0] = 1;
  const std::vector<std::uint8_t> end = GlobMatcher{*this, text}.run(top_, std::move(start));
  return end[text.size()] != 0;
}

// Refused patterns leave no trace except a size() below the length of the list. A list of nothing
// but refused patterns behaves like an empty one.
GlobSet GlobSet::compile(const std::vector<std::string>& patterns, GlobOptions options) {
  GlobSet set;
  for (const std::string& pattern : patterns) {
    if (auto glob = Glob::compile(pattern, options)) set.globs_.push_back(std::move(*glob));
  }
  return set;
}

// False for an empty set, although such a set is meant to filter nothing, so callers have to ask
// filters() first.
bool GlobSet::matches_any(std::string_view text) const {
  return std::any_of(globs_.begin(), globs_.end(),
                     [&](const Glob& glob) { return glob.matches(text); });
}

}  // namespace corvantix
