/*
 * Turns a pattern into tokens, edits a few of them and joins their texts into the pattern that is
 * compiled. Translator makes one pass over the source and replaces the shorthand classes as it
 * goes, noting for each atom whether it matches word characters, other characters or an unknown
 * mix. rewrite_edges must run after that pass, because it needs these notes and the group depths
 * to replace an assertion at either end of a top-level alternative. Nothing here reports a syntax
 * error: malformed pieces are carried along as text, and Regex::compile gives the verdict.
 */
#include "modules/content_regex.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/text.h"
#include "modules/regex.h"

namespace corvantix {

namespace {

// The sets as class items (without the brackets).
constexpr std::string_view kWordItems = "\\p{L}\\p{M}\\p{Nd}\\p{Nl}\\p{Pc}\\x{200C}\\x{200D}";
// Spelled out as code points because \p{Z} covers the separators but not the controls U+0009 to
// U+000D and U+0085, which are white space too.
constexpr std::string_view kSpaceItems =
    "\\x{9}-\\x{D}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    "\\x{205F}\\x{3000}";
// The complements as unions, for negated classes, which cannot hold a negated set.
constexpr std::string_view kNotSpaceItems =
    "\\x{0}-\\x{8}\\x{E}-\\x{1F}\\x{21}-\\x{84}\\x{86}-\\x{9F}\\x{A1}-\\x{167F}\\x{1681}-\\x{1FFF}"
    "\\x{200B}-\\x{2027}\\x{202A}-\\x{202E}\\x{2030}-\\x{205E}\\x{2060}-\\x{2FFF}"
    "\\x{3001}-\\x{10FFFF}";
constexpr std::string_view kNotWordItems =
    "\\p{No}\\p{Pd}\\p{Ps}\\p{Pe}\\p{Pi}\\p{Pf}\\p{Po}\\p{S}\\p{Z}\\p{C}";

// The items go in unescaped, so they must already be valid inside a class. They must not be empty
// either: "[]" does not close a class.
std::string bracket(std::string_view items, bool negated) {
  return std::string(negated ? "[^" : "[") + std::string(items) + "]";
}

// What the characters an atom can match are.
enum class Wordness { word, non_word, unknown };

// Unknown absorbs everything: once two kinds have met, folding in further items can never bring a
// known answer back. Callers rely on this when they fold over a whole class or over all
// alternatives.
Wordness combine(Wordness a, Wordness b) { return a == b ? a : Wordness::unknown; }

// Beyond ASCII the regular-expression library knows the Unicode categories.
Wordness wordness_of(char32_t c) {
  // ASCII is settled without the library, so boundaries beside plain ASCII letters and digits do
  // not depend on the compile below.
  if (c < 0x80) {
    const bool word =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    return word ? Wordness::word : Wordness::non_word;
  }
  // Compiled once, on the first character beyond ASCII, and shared by later calls. It goes
  // straight to Regex::compile with a finished class, not through unicode_classes, which would
  // lead back here. If it fails, such characters are unknown and the assertions beside them keep
  // their ASCII meaning.
  static const Result<Regex> word_class = Regex::compile("^" + bracket(kWordItems, false) + "$");
  if (!word_class) return Wordness::unknown;
  std::string one;
  append_utf8(one, c);
  return word_class->search(one) ? Wordness::word : Wordness::non_word;
}

// The texts of all tokens, joined in order, are the translated pattern, so every source character
// must end up in some token. An opening token and its closing one carry the same depth, the one
// outside the group, while what lies between them is at least one deeper.
struct Token {
  enum class Kind { atom, quantifier, open, flags, close, bar, boundary, non_boundary, other };
  Kind kind = Kind::other;
  std::string text;
  Wordness wordness = Wordness::unknown;
  std::size_t min_repeat = 0;  // quantifiers
  int depth = 0;               // groups open around the token
};

// Reads a pattern into tokens, translating the shorthand classes on the way.
class Translator {
 public:
  // Only a view is kept, so the pattern's text must outlive the translator.
  explicit Translator(std::string_view pattern) : p_(pattern) {}

  // Moves the result out, so it is good for one call per translator. The loop ends because every
  // branch of next() moves `i_` forward by at least one byte.
  std::vector<Token> tokens() {
    while (i_ < p_.size()) next();
    return std::move(tokens_);
  }

 private:
  // Stamps the token with the depth at this moment. That is why group() raises depth_ after its
  // push and the ")" case lowers it before: both tokens then get the outer depth.
  void push(Token::Kind kind, std::string text, Wordness w = Wordness::unknown) {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    t.wordness = w;
    t.depth = depth_;
    tokens_.push_back(std::move(t));
  }

  // One whole UTF-8 character from `i_`.
  std::string take_char() {
    // A class can end on a lone backslash after a range's dash: nothing is left to take.
    if (i_ >= p_.size()) return {};
    // The length comes from the lead byte alone; the bytes after it are not checked. A stray
    // continuation byte counts as a character of one byte, so the position still advances.
    std::size_t n = 1;
    const auto lead = static_cast<unsigned char>(p_[i_]);
    if (lead >= 0xF0) {
      n = 4;
    } else if (lead >= 0xE0) {
      n = 3;
    } else if (lead >= 0xC0) {
      n = 2;
    }
    // A character cut off by the end of the pattern gives just the bytes that are there.
    n = std::min(n, p_.size() - i_);
    std::string out(p_.substr(i_, n));
    i_ += n;
    return out;
  }

  // Empty input, which take_char gives at the end of the pattern, becomes U+FFFD, so callers
  // always have a value to work with.
  static char32_t code_point(std::string_view ch) {
    const auto chars = chars_to_vec(ch);
    return chars.empty() ? 0xFFFD : chars[0];
  }

  // "\x{...}" or "\xHH" from just after the "x"; the text read and its value.
  std::pair<std::string, std::optional<char32_t>> hex_escape() {
    const std::size_t from = i_;
    std::optional<char32_t> value;
    auto hex_value = [](std::string_view digits) -> std::optional<char32_t> {
      // Eight hex digits fill 32 bits exactly, so the sum below cannot overflow. For "41" it runs
      // 4, then 4 * 16 + 1 = 65, the letter A.
      if (digits.empty() || digits.size() > 8) return std::nullopt;
      char32_t v = 0;
      for (char c : digits) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<char32_t>(d);
      }
      return v;
    };
    if (i_ < p_.size() && p_[i_] == '{') {
      const std::size_t close = p_.find('}', i_);
      // Without a closing brace the rest of the pattern is taken as the escape's text and no value
      // is given, so the wordness stays unknown.
      if (close == std::string_view::npos) {
        i_ = p_.size();
      } else {
        value = hex_value(p_.substr(i_ + 1, close - i_ - 1));
        i_ = close + 1;
      }
    } else {
      const std::size_t n = std::min<std::size_t>(2, p_.size() - i_);
      value = hex_value(p_.substr(i_, n));
      i_ += n;
    }
    return {std::string(p_.substr(from, i_ - from)), value};
  }

  // "\p{Name}", "\pL" and the same with "P", from just after the letter.
  std::string property_rest() {
    // The name is not looked at: it is copied, and both callers treat the property's wordness as
    // unknown. An unclosed brace takes the rest of the pattern.
    const std::size_t from = i_;
    if (i_ < p_.size() && p_[i_] == '{') {
      const std::size_t close = p_.find('}', i_);
      i_ = close == std::string_view::npos ? p_.size() : close + 1;
    } else if (i_ < p_.size()) {
      take_char();
    }
    return std::string(p_.substr(from, i_ - from));
  }

  void next() {
    const char c = p_[i_];
    switch (c) {
      case '\\':
        escape();
        return;
      case '[':
        char_class();
        return;
      case '(':
        group();
        return;
      case ')':
        ++i_;
        // An unmatched ")" leaves the depth at zero rather than making it negative; the character
        // itself is still passed on.
        if (depth_ > 0) --depth_;
        push(Token::Kind::close, ")");
        return;
      case '|':
        ++i_;
        push(Token::Kind::bar, "|");
        return;
      case '*':
      case '+':
      case '?':
        ++i_;
        quantifier(std::string(1, c), c == '+' ? 1 : 0);
        return;
      case '{':
        if (repetition()) return;
        ++i_;
        push(Token::Kind::atom, "{", Wordness::non_word);
        return;
      case '.':
        ++i_;
        // A dot keeps the default wordness, unknown, since it matches both kinds.
        push(Token::Kind::atom, ".");
        return;
      case '^':
      case '$':
        ++i_;
        // As Kind::other these stop the edge analysis: in "\b^a" the token beside the assertion is
        // no atom or group, so "\b" stays as written.
        push(Token::Kind::other, std::string(1, c));
        return;
      default: {
        std::string ch = take_char();
        const Wordness w = wordness_of(code_point(ch));
        push(Token::Kind::atom, std::move(ch), w);
      }
    }
  }

  void quantifier(std::string text, std::size_t min) {
    // The "?" must join the quantifier before it. Left for next(), it would become a second
    // quantifier with a minimum of 0, and "a+?" at an edge would look optional.
    if (i_ < p_.size() && p_[i_] == '?') {  // lazy
      text.push_back('?');
      ++i_;
    }
    push(Token::Kind::quantifier, std::move(text));
    tokens_.back().min_repeat = min;
  }

  // "{n}", "{n,}" or "{n,m}"; anything else leaves "{" a plain character, as in RE2.
  bool repetition() {
    std::size_t j = i_ + 1;
    std::size_t min = 0;
    bool digits = false;
    while (j < p_.size() && p_[j] >= '0' && p_[j] <= '9') {
      // Later code asks only whether the minimum is at least 1, so the cap loses nothing and keeps
      // a long run of digits from overflowing. The text sent to the library keeps the original
      // number.
      min = std::min<std::size_t>(min * 10 + static_cast<std::size_t>(p_[j] - '0'), 100000);
      digits = true;
      ++j;
    }
    // This covers "{,5}" too, which has no lower bound. On every false return `i_` is untouched,
    // so the caller can still take the "{" by itself.
    if (!digits) return false;
    if (j < p_.size() && p_[j] == ',') {
      ++j;
      while (j < p_.size() && p_[j] >= '0' && p_[j] <= '9') ++j;
    }
    if (j >= p_.size() || p_[j] != '}') return false;
    std::string text(p_.substr(i_, j + 1 - i_));
    i_ = j + 1;
    quantifier(std::move(text), min);
    return true;
  }

  void group() {
    const std::size_t from = i_;
    ++i_;
    if (i_ < p_.size() && p_[i_] == '?') {
      std::size_t j = i_ + 1;
      // The name is taken whole, up to ">", so that its letters do not become atoms of the group's
      // content. Without a ">" the rest of the pattern becomes this one token.
      if (j < p_.size() && (p_[j] == 'P' || p_[j] == '<')) {  // a named group
        const std::size_t close = p_.find('>', j);
        i_ = close == std::string_view::npos ? p_.size() : close + 1;
        push(Token::Kind::open, std::string(p_.substr(from, i_ - from)));
        ++depth_;
        return;
      }
      while (j < p_.size() && p_[j] != ')' && p_[j] != ':') ++j;
      // "(?i)" opens nothing, so the depth stays. "(?i:" stops at the colon instead, and falls
      // through to be pushed as an opening token with the colon included.
      if (j < p_.size() && p_[j] == ')') {  // flags for the rest of the group
        i_ = j + 1;
        push(Token::Kind::flags, std::string(p_.substr(from, i_ - from)));
        return;
      }
      i_ = std::min(j + 1, p_.size());
    }
    push(Token::Kind::open, std::string(p_.substr(from, i_ - from)));
    ++depth_;
  }

  void escape() {
    ++i_;
    if (i_ >= p_.size()) {
      push(Token::Kind::other, "\\");  // RE2 refuses the trailing backslash
      return;
    }
    const char c = p_[i_];
    switch (c) {
      case 'd':
        ++i_;
        push(Token::Kind::atom, "\\p{Nd}", Wordness::word);
        return;
      case 'D':
        ++i_;
        // Everything but digits includes letters as well as punctuation, so no kind can be given.
        // The same holds for \S below.
        push(Token::Kind::atom, "\\P{Nd}");
        return;
      case 'w':
        ++i_;
        push(Token::Kind::atom, bracket(kWordItems, false), Wordness::word);
        return;
      case 'W':
        ++i_;
        push(Token::Kind::atom, bracket(kWordItems, true), Wordness::non_word);
        return;
      case 's':
        ++i_;
        push(Token::Kind::atom, bracket(kSpaceItems, false), Wordness::non_word);
        return;
      case 'S':
        ++i_;
        push(Token::Kind::atom, bracket(kSpaceItems, true));
        return;
      case 'b':
        ++i_;
        // Kept as written for now. What stands beside it is not fully read yet, so rewrite_edges
        // decides later whether this text is replaced.
        push(Token::Kind::boundary, "\\b");
        return;
      case 'B':
        ++i_;
        push(Token::Kind::non_boundary, "\\B");
        return;
      case 'p':
      case 'P':
        ++i_;
        push(Token::Kind::atom, std::string("\\") + c + property_rest());
        return;
      case 'x': {
        ++i_;
        auto [text, value] = hex_escape();
        push(Token::Kind::atom, "\\x" + text, value ? wordness_of(*value) : Wordness::unknown);
        return;
      }
      case 'Q': {
        // The quoted stretch becomes one token, with "\Q" and "\E" in it, so that brackets, bars
        // and parentheses inside it are not read as syntax. Its wordness is unknown, so an
        // assertion beside it is left alone. Without "\E" it runs to the end.
        const std::size_t end = p_.find("\\E", i_);
        const std::size_t stop = end == std::string_view::npos ? p_.size() : end + 2;
        push(Token::Kind::atom, "\\" + std::string(p_.substr(i_, stop - i_)));
        i_ = stop;
        return;
      }
      case 'A':
      case 'z':
        ++i_;
        push(Token::Kind::other, std::string("\\") + c);
        return;
      default: {
        std::string ch = take_char();
        const auto u = static_cast<unsigned char>(ch[0]);
        // An escaped punctuation character stands for itself; letters are RE2's escapes
        // (\n, \t, \C, octal digits...).
        const bool punct = u < 0x80 && !((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
                                         (u >= 'a' && u <= 'z'));
        const bool control =
            ch == "n" || ch == "t" || ch == "r" || ch == "f" || ch == "v" || ch == "a";
        push(Token::Kind::atom, "\\" + ch,
             punct || control ? Wordness::non_word : Wordness::unknown);
      }
    }
  }

  // A bracket class, with the wordness of what it matches for the boundary rule.
  void char_class() {
    const std::size_t from = i_;
    ++i_;
    const bool negated = i_ < p_.size() && p_[i_] == '^';
    if (negated) ++i_;
    std::string items;
    bool has_not_word = false, has_not_space = false;
    std::size_t item_count = 0;
    Wordness w = Wordness::word;
    bool first_item = true;
    // The last single character, where a range may start.
    bool has_last = false;
    char32_t last_char = 0;
    bool closed = false;
    while (i_ < p_.size()) {
      const char c = p_[i_];
      // A "]" in first place is a member of the class, also after "^": "[]a]" holds "]" and "a".
      if (c == ']' && !first_item) {
        ++i_;
        closed = true;
        break;
      }
      first_item = false;
      // "a-z" counts as two, the start and then the dash with its end. Only a count of exactly 1
      // matters, for the shortcut in class_text.
      ++item_count;
      if (c == '[' && i_ + 1 < p_.size() && p_[i_ + 1] == ':') {
        const std::size_t close = p_.find(":]", i_ + 2);
        // With no ":]" further on, the "[" is an ordinary member and is taken as a single
        // character below. A name that is found is copied unchanged, so it keeps the library's own
        // meaning.
        if (close != std::string_view::npos) {
          const std::string_view name = p_.substr(i_ + 2, close - i_ - 2);
          items.append(p_.substr(i_, close + 2 - i_));
          i_ = close + 2;
          const bool word = name == "alpha" || name == "alnum" || name == "digit" ||
                            name == "upper" || name == "lower" || name == "word" ||
                            name == "xdigit";
          const bool non_word = name == "space" || name == "blank" || name == "cntrl";
          w = combine(w, word ? Wordness::word : non_word ? Wordness::non_word : Wordness::unknown);
          // A named class cannot start a range, so a dash after it is read as a character.
          has_last = false;
          continue;
        }
      }
      if (c == '-' && has_last && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
        // A range: its wordness is known when every character in it agrees.
        const char32_t low = last_char;
        ++i_;
        items.push_back('-');
        std::optional<char32_t> high;
        if (p_[i_] == '\\' && i_ + 1 < p_.size() && p_[i_ + 1] == 'x') {
          i_ += 2;
          auto [text, value] = hex_escape();
          items += "\\x" + text;
          high = value;
        } else if (p_[i_] == '\\') {
          items.push_back('\\');
          ++i_;
          std::string ch = take_char();
          items += ch;
          high = code_point(ch);
        } else {
          std::string ch = take_char();
          items += ch;
          high = code_point(ch);
        }
        Wordness range = Wordness::unknown;
        // The first test keeps the subtraction from wrapping on a reversed range. The limit bounds
        // the work, as each character beyond ASCII costs a search. "a-z" spans 25 and is all word
        // characters; "A-z" reaches "[" after "Z", turns unknown and ends the loop there.
        if (high && *high >= low && *high - low <= 4096) {
          range = wordness_of(low);
          for (char32_t x = low + 1; x <= *high && range != Wordness::unknown; ++x) {
            range = combine(range, wordness_of(x));
          }
        }
        w = combine(w, range);
        // The end of one range cannot start another: in "a-c-e" the second dash is a plain
        // character.
        has_last = false;
        continue;
      }
      if (c == '\\' && i_ + 1 < p_.size()) {
        const char e = p_[i_ + 1];
        i_ += 2;
        has_last = false;
        switch (e) {
          case 'd':
            // The wordness needs no change: decimal digits are word characters, which neither
            // spoils a class of word characters nor settles an unknown one.
            items += "\\p{Nd}";
            continue;
          case 'D':
            items += "\\P{Nd}";
            w = Wordness::unknown;
            continue;
          case 'w':
            items += kWordItems;
            continue;
          case 's':
            items += kSpaceItems;
            w = combine(w, Wordness::non_word);
            continue;
          case 'W':
            // Only noted, not added to the items: how the set can be written depends on whether
            // the class is negated and on what else it holds, which class_text knows once the
            // class is closed.
            has_not_word = true;
            w = combine(w, Wordness::non_word);
            continue;
          case 'S':
            has_not_space = true;
            w = Wordness::unknown;
            continue;
          case 'p':
          case 'P':
            items += std::string("\\") + e + property_rest();
            w = Wordness::unknown;
            continue;
          case 'x': {
            auto [text, value] = hex_escape();
            items += "\\x" + text;
            w = combine(w, value ? wordness_of(*value) : Wordness::unknown);
            has_last = value.has_value();
            last_char = value.value_or(0);
            continue;
          }
          default: {
            // Steps back onto the escaped character, because it may be longer than the one byte
            // skipped above.
            --i_;
            std::string ch = take_char();
            items += "\\" + ch;
            const char32_t cp = code_point(ch);
            const bool letter_escape =
                cp < 0x80 &&
                ((cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'));
            // These never set has_last, so a dash after "\t" is read as a character of its own.
            // The text comes out the same, so the library still sees the range; only the wordness
            // becomes more cautious.
            if (letter_escape) {
              const bool control =
                  ch == "n" || ch == "t" || ch == "r" || ch == "f" || ch == "v" || ch == "a";
              w = combine(w, control ? Wordness::non_word : Wordness::unknown);
            } else {
              w = combine(w, wordness_of(cp));
              has_last = true;
              last_char = cp;
            }
            continue;
          }
        }
      }
      std::string ch = take_char();
      items += ch;
      has_last = true;
      last_char = code_point(ch);
      w = combine(w, wordness_of(last_char));
    }
    if (!closed) {  // left for RE2 to refuse
      push(Token::Kind::atom, std::string(p_.substr(from, i_ - from)));
      return;
    }
    // A negated class counts as unknown whatever its items are: "[^a]" matches both "b" and "-".
    push(Token::Kind::atom, class_text(negated, items, has_not_word, has_not_space, item_count),
         negated ? Wordness::unknown : w);
  }

  // Chooses a spelling for a class that may hold \W or \S. Without them the items simply go back
  // into brackets.
  static std::string class_text(bool negated, const std::string& items, bool not_word,
                                bool not_space, std::size_t item_count) {
    if (!not_word && !not_space) return bracket(items, negated);
    if (negated) {
      // A double negation with nothing else in it: "[^\W]" is just the word set, so no complement
      // has to be spelled out.
      if (item_count == 1) return bracket(not_word ? kWordItems : kSpaceItems, false);
      // With other items the complement joins them under one negation: "[^\Wa]" excludes "a" and
      // all that is not a word character, leaving the word characters other than "a".
      std::string all = items;
      if (not_word) all += kNotWordItems;
      if (not_space) all += kNotSpaceItems;
      return bracket(all, true);
    }
    // A positive class with a negated set is the union of the parts.
    std::string out = "(?:";
    // "[\W\d]" becomes "(?:[^...]|[\p{Nd}])". The group makes a following quantifier apply to the
    // whole union, and as it does not capture, the numbers of the pattern's own groups stay put.
    bool first = true;
    auto add = [&](const std::string& part) {
      if (!first) out += "|";
      out += part;
      first = false;
    };
    if (not_word) add(bracket(kWordItems, true));
    if (not_space) add(bracket(kSpaceItems, true));
    // "[\W]" alone leaves no items, and an empty bracket would not be a valid class.
    if (!items.empty()) add(bracket(items, false));
    return out + ")";
  }

  std::string_view p_;
  std::size_t i_ = 0;
  int depth_ = 0;
  std::vector<Token> tokens_;
};

// The character beside an edge assertion, matched instead of asserted.
std::string outer_side(bool boundary, Wordness inner, bool leading) {
  // "\b" needs the two sides to differ and "\B" needs them to be alike. `inner` must be known
  // here; both callers check that first.
  const bool outer_word = boundary ? inner == Wordness::non_word : inner == Wordness::word;
  if (outer_word) return bracket(kWordItems, false);
  const std::string not_word = bracket(kWordItems, true);
  // The end of the text counts as a non-word neighbour, so it is allowed here but not in the word
  // case above. "\bab" becomes "(?:\A|[^...])ab", which still matches at the very start.
  return leading ? "(?:\\A|" + not_word + ")" : "(?:" + not_word + "|\\z)";
}

// Inside a group the outer neighbour may belong to the pattern itself, so only depth 0 qualifies.
bool is_edge_assertion(const Token& t) {
  return t.depth == 0 && (t.kind == Token::Kind::boundary || t.kind == Token::Kind::non_boundary);
}

constexpr std::size_t kNoToken = static_cast<std::size_t>(-1);

// `i` is the place just after an atom or a closing token. Reaching `end` there means no quantifier
// follows, so the item comes exactly once.
bool repeats_at_least_once(const std::vector<Token>& tokens, std::size_t i, std::size_t end) {
  return i >= end || tokens[i].kind != Token::Kind::quantifier || tokens[i].min_repeat >= 1;
}

// The first closing token of equal depth is the right one, since those of nested groups lie
// deeper.
std::size_t matching_close(const std::vector<Token>& tokens, std::size_t open, std::size_t end) {
  for (std::size_t i = open + 1; i < end; ++i) {
    if (tokens[i].kind == Token::Kind::close && tokens[i].depth == tokens[open].depth) return i;
  }
  return kNoToken;
}

std::size_t matching_open(const std::vector<Token>& tokens, std::size_t begin, std::size_t close) {
  // The test compares before it decrements, so the walk covers close - 1 down to begin and stops
  // there even when begin is 0, without wrapping.
  for (std::size_t i = close; i-- > begin;) {
    if (tokens[i].kind == Token::Kind::open && tokens[i].depth == tokens[close].depth) return i;
  }
  return kNoToken;
}

// What the first (or last) character of every match of the group's content (open, close)
// is: known only when each of its alternatives starts (ends) with an atom or a group of
// known wordness that comes at least once.
Wordness group_edge_wordness(const std::vector<Token>& tokens, std::size_t open, std::size_t close,
                             bool leading);

Wordness alternative_edge_wordness(const std::vector<Token>& tokens, std::size_t begin,
                                   std::size_t end, bool leading) {
  if (begin >= end) return Wordness::unknown;
  if (leading) {
    const Token& t = tokens[begin];
    if (t.kind == Token::Kind::atom) {
      // An optional first atom tells nothing: "a?-" can start with "a" or with "-".
      return repeats_at_least_once(tokens, begin + 1, end) ? t.wordness : Wordness::unknown;
    }
    if (t.kind != Token::Kind::open) return Wordness::unknown;
    const std::size_t close = matching_close(tokens, begin, end);
    if (close == kNoToken || !repeats_at_least_once(tokens, close + 1, end)) {
      return Wordness::unknown;
    }
    return group_edge_wordness(tokens, begin, close, true);
  }
  std::size_t last = end - 1;
  if (tokens[last].kind == Token::Kind::quantifier) {
    // At the end the quantifier is met before the item it repeats. One that allows zero times
    // hides what comes last, and one with nothing before it has no item to judge.
    if (tokens[last].min_repeat < 1 || last == begin) return Wordness::unknown;
    --last;
  }
  const Token& t = tokens[last];
  if (t.kind == Token::Kind::atom) return t.wordness;
  if (t.kind != Token::Kind::close) return Wordness::unknown;
  const std::size_t open = matching_open(tokens, begin, last);
  if (open == kNoToken) return Wordness::unknown;
  return group_edge_wordness(tokens, open, last, false);
}

Wordness group_edge_wordness(const std::vector<Token>& tokens, std::size_t open, std::size_t close,
                             bool leading) {
  // Bars directly in this group are one deeper than its opening token; those of nested groups are
  // deeper still and must not split it.
  const int inner = tokens[open].depth + 1;
  std::optional<Wordness> all;
  std::size_t begin = open + 1;
  for (std::size_t i = open + 1; i <= close; ++i) {
    if (i == close || (tokens[i].kind == Token::Kind::bar && tokens[i].depth == inner)) {
      const Wordness w = alternative_edge_wordness(tokens, begin, i, leading);
      // The first alternative sets the value and the others must agree: "(ab|cd)" starts with a
      // word character, "(ab|-)" is unknown.
      all = all ? combine(*all, w) : w;
      begin = i + 1;
    }
  }
  return all.value_or(Wordness::unknown);
}

// Rewrites the assertions at the two ends of one top-level alternative [begin, end).
// What stands on the inner side is an atom or a whole group (as in "\b(\d{3})-"),
// which must come at least once and whose characters there are all of one kind.
void rewrite_edges(std::vector<Token>& tokens, std::size_t begin, std::size_t end) {
  std::size_t first = begin;
  while (first < end && tokens[first].kind == Token::Kind::flags) ++first;
  // Leading flags such as "(?i)" match nothing, so the assertion after them still stands at the
  // edge. It needs at least one token after it to be judged.
  if (first < end && is_edge_assertion(tokens[first]) && first + 1 < end) {
    const Wordness inner = alternative_edge_wordness(tokens, first + 1, end, true);
    if (inner != Wordness::unknown) {
      Token& t = tokens[first];
      // Only the text changes and the kind stays, which lets rewritten_edge recognise the token
      // later.
      t.text = outer_side(t.kind == Token::Kind::boundary, inner, true);
    }
  }
  // Requires a different token from the leading assertion, so a lone "\b" is never treated as both
  // ends.
  if (end > begin + 1 && is_edge_assertion(tokens[end - 1]) && end - 1 > first) {
    const Wordness inner = alternative_edge_wordness(tokens, first, end - 1, false);
    if (inner != Wordness::unknown) {
      Token& t = tokens[end - 1];
      t.text = outer_side(t.kind == Token::Kind::boundary, inner, false);
    }
  }
}

}  // namespace

// Each top-level alternative has its own edges, so they are handled apart. "\bab\b|\d+" gives
// seven tokens with the bar at index 4, hence the ranges [0, 4) and [5, 7); the turn at
// tokens.size() closes the last one.
std::string unicode_classes(std::string_view pattern) {
  std::vector<Token> tokens = Translator(pattern).tokens();
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= tokens.size(); ++i) {
    if (i == tokens.size() || (tokens[i].kind == Token::Kind::bar && tokens[i].depth == 0)) {
      rewrite_edges(tokens, begin, i);
      begin = i + 1;
    }
  }
  std::string out;
  out.reserve(pattern.size() * 2);
  for (const Token& t : tokens) out += t.text;
  return out;
}

namespace {

// An assertion left as written matches no character and may stay inside the captured span; a
// rewritten one takes in a neighbour and must be kept out of it.
bool rewritten_edge(const Token& t) {
  return is_edge_assertion(t) && t.text != "\\b" && t.text != "\\B";
}

// Has to count just as the library numbers groups, or the indexes in core_groups would point at
// the wrong ones. "(?:" and "(?i:" get no number.
bool capturing_open(const Token& t) {
  return t.kind == Token::Kind::open && (t.text == "(" || t.text.starts_with("(?P<") ||
                                         (t.text.starts_with("(?<") && t.text.size() > 3));
}

}  // namespace

// "\b(\d+)\b|x" becomes edge, "((\p{Nd}+))", edge, "|", "(x)". The inserted groups are 1 and 3 and
// the pattern's own group moves from 1 to 2, so core_groups holds 1 and 3.
CapturingTranslation unicode_classes_capturing(std::string_view pattern) {
  std::vector<Token> tokens = Translator(pattern).tokens();
  std::vector<std::pair<std::size_t, std::size_t>> alternatives;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= tokens.size(); ++i) {
    if (i == tokens.size() || (tokens[i].kind == Token::Kind::bar && tokens[i].depth == 0)) {
      rewrite_edges(tokens, begin, i);
      alternatives.emplace_back(begin, i);
      begin = i + 1;
    }
  }
  CapturingTranslation out;
  int groups = 0;
  for (const auto& [from, to] : alternatives) {
    // The ranges leave out the bars, so they are put back here. Only the first alternative starts
    // at index 0.
    if (from > 0) out.pattern += "|";
    std::size_t core_begin = from;
    while (core_begin < to && tokens[core_begin].kind == Token::Kind::flags) ++core_begin;
    if (core_begin < to && rewritten_edge(tokens[core_begin])) ++core_begin;
    std::size_t core_end = to;
    if (core_end > core_begin && rewritten_edge(tokens[core_end - 1])) --core_end;
    // Leading flags stay outside the inserted group. Inside it they would end with it, while at
    // the top level "(?i)a|b" applies to "b" as well.
    for (std::size_t i = from; i < core_begin; ++i) out.pattern += tokens[i].text;
    out.pattern += "(";
    // The number is taken before the loop counts the groups inside, because groups are numbered by
    // their opening parenthesis.
    out.core_groups.push_back(++groups);
    for (std::size_t i = core_begin; i < core_end; ++i) {
      if (capturing_open(tokens[i])) ++groups;
      out.pattern += tokens[i].text;
    }
    out.pattern += ")";
    for (std::size_t i = core_end; i < to; ++i) out.pattern += tokens[i].text;
  }
  return out;
}

bool content_patterns_available() { return Regex::available(); }

Result<ContentPattern> ContentPattern::compile(std::string_view pattern) {
  RegexOptions options;
  // Set before compiling, so that a pattern whose translation grows too large fails here with an
  // error instead of taking more memory.
  options.max_memory = kContentPatternMemory;
  Result<Regex> regex = Regex::compile(unicode_classes(pattern), options);
  if (!regex) return std::move(regex).take_error();
  return ContentPattern(std::move(*regex));
}

bool ContentPattern::search(std::string_view text) const { return regex_.search(text); }

ContentPattern::ContentPattern(Regex regex) : regex_(std::move(regex)) {}

}  // namespace corvantix
