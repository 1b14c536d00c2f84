// The .reg text format as reg.exe and regedit write it: a header line, "[key]" lines
// ("[-key]" deletes), and value lines "name"=data under them.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "platform/linux/registry_tree.h"

namespace corvantix::platform::linux_standin {

namespace {

// The reader demands this text on the first line that is not blank, and the writer starts each
// file with it.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// reg.exe breaks hex data once a line reaches this column, so no line passes 80.
constexpr std::size_t kHexLineLimit = 77;

// Lines are counted from 1 in messages, so callers that hold an index add one first.
Error line_error(std::size_t line, std::string_view what) {
  return make_error("line " + std::to_string(line) + ": " + std::string(what));
}

// The file's text as UTF-8: UTF-16LE after its byte order mark, else UTF-8 with or
// without one.
Result<std::string> decode_file(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string wide;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      // The low byte comes first: 41 00 becomes 0x0041. The casts to unsigned char stop a byte of
      // 0x80 or more from being sign-extended over the other half.
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return utf16_to_utf8(wide);
  }
  // Without this test the mark would fail the UTF-8 check below, with a less exact message.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    return make_error("UTF-16 big-endian .reg files are not supported");
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (!is_valid_utf8(bytes)) return make_error("the file is neither UTF-16LE nor UTF-8");
  return std::string(bytes);
}

// The lines are views into the text, which must outlive them. A newline at the very end adds no
// empty line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> physical_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digit limit guards against overflow: callers allow at most eight digits, which just fill 32
// bits. An empty text, a sign or a space inside gives nothing.
std::optional<std::uint32_t> parse_hex_number(std::string_view digits, std::size_t max_digits) {
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : digits) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    n = n * 16 + static_cast<std::uint32_t>(d);
  }
  return n;
}

// Comma-separated byte pairs; white space around them and one comma at the end allowed.
std::optional<std::string> parse_hex_bytes(std::string_view text) {
  std::string out;
  text = trim_ascii(text);
  // A "hex:" with nothing after it is a value of zero bytes, not an error.
  if (text.empty()) return out;
  if (text.back() == ',') text.remove_suffix(1);
  for (const std::string& pair_text : split_collect(text, ',')) {
    const auto n = parse_hex_number(trim_ascii(pair_text), 2);
    if (!n) return std::nullopt;
    out.push_back(static_cast<char>(*n));
  }
  return out;
}

// A quoted text starting at `text[0] == '"'` with \" and \\ escapes; `rest` receives
// what follows the closing quote.
std::optional<std::string> parse_quoted(std::string_view text, std::string_view& rest) {
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      rest = text.substr(i + 1);
      return out;
    }
    // A backslash before any other character is kept as text, so a\b and a\\b between quotes both
    // give a\b.
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
      out.push_back(text[++i]);
      continue;
    }
    out.push_back(c);
  }
  // The closing quote has to be on the same line, since callers pass one line at a time.
  return std::nullopt;
}

// Splits each unit by arithmetic, low byte first, so the result does not depend on the byte order
// of the host.
std::string utf16le_bytes(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size() * 2);
  for (char16_t c : wide) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// Turns the lines into a list of changes in file order, the order in which an import applies them.
// The reader goes line by line, and current_ carries the last key line over to the value lines
// below it. An object serves for one read(), which moves the list out.
class RegFileReader {
 public:
  explicit RegFileReader(std::vector<std::string_view> lines) : lines_(std::move(lines)) {}

  // The first bad line ends the reading and no changes are returned, so a caller gets the whole
  // file's changes or none.
  Result<std::vector<RegFileChange>> read() {
    std::size_t i = 0;
    while (i < lines_.size() && trim_ascii(lines_[i]).empty()) ++i;
    if (i == lines_.size() || trim_ascii(lines_[i]) != kHeader) {
      return make_error("not a .reg file: the first line must be \"" + std::string(kHeader) + "\"");
    }
    for (++i; i < lines_.size(); ++i) {
      const std::size_t number = i + 1;
      std::string_view line = trim_ascii(lines_[i]);
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') {
        if (Status s = key_line(line, number); !s) return Error{s.error()};
        continue;
      }
      if (line.front() != '"' && line.front() != '@') {
        return line_error(number, "expected a [key] or a value line");
      }
      // The index itself is passed: after a hex value spread over three lines it stands on the
      // third, and the loop goes on with the fourth.
      if (Status s = value_line(line, i); !s) return Error{s.error()};
    }
    return std::move(changes_);
  }

 private:
  Status key_line(std::string_view line, std::size_t number) {
    // The last ] is taken as the closing one, so a key name may itself hold a ].
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos) return line_error(number, "a key line must end in ]");
    if (!trim_ascii(line.substr(close + 1)).empty()) {
      return line_error(number, "text after the closing ] of a key");
    }
    // The line starts with [, so close is at least 1 and the length cannot wrap below zero.
    std::string_view inner = line.substr(1, close - 1);
    const bool remove = !inner.empty() && inner.front() == '-';
    if (remove) inner.remove_prefix(1);
    // Without a backslash sep is npos: the whole text is then the root's name and the path below
    // it is empty.
    const std::size_t sep = inner.find('\\');
    const auto hive = hive_from_name(ascii_upper(inner.substr(0, sep)));
    if (!hive) return line_error(number, "unknown root key in [" + std::string(inner) + "]");
    std::string_view rest = sep == std::string_view::npos ? "" : inner.substr(sep + 1);
    auto path = split_registry_path(rest);
    if (!path) return line_error(number, "empty key name in [" + std::string(inner) + "]");
    if (remove && path->empty()) return line_error(number, "a root key cannot be deleted");
    RegFileChange change;
    change.kind = remove ? RegFileChange::Kind::delete_key : RegFileChange::Kind::create_key;
    change.hive = *hive;
    change.path = std::move(*path);
    // Values under a deleted key are ignored, as regedit does.
    current_ = remove ? std::nullopt : std::optional<RegFileChange>(change);
    // Moved only now, after current_ has taken its copy of the hive and path.
    changes_.push_back(std::move(change));
    return {};
  }

  // `index` may move past continuation lines.
  Status value_line(std::string_view line, std::size_t& index) {
    const std::size_t number = index + 1;
    std::string name;
    std::string_view rest;
    // The key's default value is written as @ and has the empty name.
    if (line.front() == '@') {
      rest = line.substr(1);
    } else {
      auto quoted = parse_quoted(line, rest);
      if (!quoted) return line_error(number, "unterminated value name");
      name = std::move(*quoted);
    }
    rest = trim_ascii(rest);
    if (rest.empty() || rest.front() != '=') return line_error(number, "expected = after the name");
    rest = trim_ascii(rest.substr(1));

    RegFileChange change;
    change.value.name = std::move(name);
    if (rest == "-") {
      change.kind = RegFileChange::Kind::delete_value;
    } else if (!rest.empty() && rest.front() == '"') {
      std::string_view after;
      auto text = parse_quoted(rest, after);
      if (!text) return line_error(number, "unterminated text value");
      if (!trim_ascii(after).empty()) return line_error(number, "text after a quoted value");
      change.value = registry_text_value(std::move(change.value.name), *text);
    } else if (starts_with_ignore_ascii_case(rest, "dword:")) {
      // The digits are hexadecimal even without a prefix, so "dword:10" is 16. The 6 skips
      // "dword:".
      const auto n = parse_hex_number(trim_ascii(rest.substr(6)), 8);
      if (!n) return line_error(number, "a dword needs one to eight hex digits");
      change.value = registry_number_value(std::move(change.value.name), *n);
    } else if (starts_with_ignore_ascii_case(rest, "hex")) {
      if (Status s = hex_value(rest, index, change.value); !s) return s;
    } else {
      return line_error(number, "unknown value data");
    }
    // A value under a deleted key is dropped only here, after it was parsed. Its continuation
    // lines are thus already consumed, and malformed data in it is still an error.
    if (!current_) {
      // regedit skips the values of a deleted key; a value before any key is an error.
      if (changes_.empty()) return line_error(number, "a value line before any [key]");
      return {};
    }
    if (change.kind != RegFileChange::Kind::delete_value) {
      change.kind = RegFileChange::Kind::set_value;
    }
    change.hive = current_->hive;
    change.path = current_->path;
    changes_.push_back(std::move(change));
    return {};
  }

  // "hex:" or "hex(N):" and bytes; a line ending in "\" goes on in the next one.
  Status hex_value(std::string_view rest, std::size_t& index, RegistryValue& value) {
    // Taken before the index moves, so an error in a later continuation line names the line where
    // the value began.
    const std::size_t number = index + 1;
    rest.remove_prefix(3);
    // Plain "hex:" means binary; a number in parentheses replaces the type, so "hex(2):" gives
    // type 2.
    std::uint32_t type = reg_type::binary;
    if (!rest.empty() && rest.front() == '(') {
      const std::size_t close = rest.find(')');
      if (close == std::string_view::npos) return line_error(number, "unclosed hex( type");
      const auto n = parse_hex_number(rest.substr(1, close - 1), 8);
      if (!n) return line_error(number, "a hex( type needs one to eight hex digits");
      type = *n;
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') return line_error(number, "expected : after hex");
    std::string bytes_text(trim_ascii(rest.substr(1)));
    // Each pass drops the backslash and appends the next line without its indent: "01,02,\"
    // followed by "  03" becomes "01,02,03". A backslash on the last line of the file has nothing
    // to join and is an error.
    while (!bytes_text.empty() && bytes_text.back() == '\\') {
      bytes_text.pop_back();
      if (index + 1 >= lines_.size()) return line_error(number, "continuation at the end");
      bytes_text += trim_ascii(lines_[++index]);
    }
    auto bytes = parse_hex_bytes(bytes_text);
    if (!bytes) return line_error(number, "hex data must be byte pairs separated by commas");
    value.type = type;
    value.data = std::move(*bytes);
    return {};
  }

  // Views into the decoded text that parse_reg_file holds while the reader runs.
  std::vector<std::string_view> lines_;
  std::vector<RegFileChange> changes_;
  // Empty before the first key line and again after a deleted key; value_line tells the two apart
  // by whether changes_ is still empty.
  std::optional<RegFileChange> current_;
};

// The reverse of parse_quoted: just the quote and the backslash are escaped, the two characters
// that it unescapes.
std::string escape_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// The text of a REG_SZ that a quoted value gives back unchanged: one terminating NUL,
// no other NUL, no control character (which would break the line), valid UTF-16.
std::optional<std::string> plain_text(const std::string& data) {
  // The data must be whole 16-bit units and hold at least the terminating NUL, so an empty REG_SZ
  // without one is not plain text.
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string wide;
  for (std::size_t i = 0; i < data.size(); i += 2) {
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                         (static_cast<unsigned char>(data[i + 1]) << 8)));
  }
  if (wide.back() != u'\0') return std::nullopt;
  wide.pop_back();
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    // A NUL before the end is below 0x20, so it is refused here as well.
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    // A high surrogate needs a low one right after it. The pair is stepped over together, so a low
    // surrogate met by the branch below has no partner.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return std::nullopt;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return utf16_to_utf8(wide);
}

// Both digits are written even for small numbers: 10 gives "0a".
std::string hex_pair(unsigned char b) {
  constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[b >> 4], kDigits[b & 0xF]};
}

// Uses the quoted and dword forms only where they give back the same bytes. A text without its
// NUL, or a dword that is not four bytes long, falls through to hex with its type number, so the
// data survives an export and import unchanged.
std::string value_line(const RegistryValue& value) {
  std::string line = value.name.empty() ? "@" : escape_quoted(value.name);
  line.push_back('=');
  if (value.type == reg_type::sz) {
    if (auto text = plain_text(value.data)) return line + escape_quoted(*text);
  }
  if (value.type == reg_type::dword && value.data.size() == 4) {
    std::string digits;
    // The data holds the low byte first and the text shows the high byte first, so 10 00 00 00
    // becomes "dword:00000010".
    for (int i = 3; i >= 0; --i) digits += hex_pair(static_cast<unsigned char>(value.data[i]));
    return line + "dword:" + digits;
  }
  if (value.type == reg_type::binary) {
    line += "hex:";
  } else {
    char type[16];
    // The type is written in hex, as hex_value reads it. Eight digits with "hex(", "):" and the
    // NUL take 15 bytes, so the buffer holds any 32-bit type.
    std::snprintf(type, sizeof type, "hex(%x):", value.type);
    line += type;
  }
  std::size_t column = line.size();
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    line += hex_pair(static_cast<unsigned char>(value.data[i]));
    column += 2;
    // No comma or break follows the last pair, so a value never ends in a backslash that would
    // join the next line to it.
    if (i + 1 == value.data.size()) break;
    line.push_back(',');
    ++column;
    // A pair on a continued line starts at column 76 at the latest; with its comma that makes 79,
    // and the backslash 80. The two spaces that open the next line are trimmed on reading.
    if (column >= kHexLineLimit) {
      line += "\\\r\n  ";
      column = 2;
    }
  }
  return line;
}

// The values must come directly after their own key line, because the reader gives a value to the
// last key line above it. Subkeys therefore follow, each with its full path.
void write_key(std::string& out, const std::string& path_text, const RegistryNode& node) {
  out += "[" + path_text + "]\r\n";
  for (const RegistryValue& value : node.values) out += value_line(value) + "\r\n";
  out += "\r\n";
  for (const auto& sub : node.subkeys) write_key(out, path_text + "\\" + sub->name, *sub);
}

}  // namespace

Result<std::vector<RegFileChange>> parse_reg_file(std::string_view file_bytes) {
  auto text = decode_file(file_bytes);
  if (!text) return std::move(text).take_error();
  // The reader's lines point into the decoded text, which stays alive here until read() has
  // returned.
  return RegFileReader(physical_lines(*text)).read();
}

// The path must be the one that leads to the node, since key lines carry full paths and the top
// node's own name is not used. The text is built as UTF-8 and converted once at the end.
std::string write_reg_file(RegistryHive hive, const std::vector<std::string>& path,
                           const RegistryNode& node) {
  std::string text(kHeader);
  text += "\r\n\r\n";
  std::string path_text(hive_long_name(hive));
  for (const std::string& name : path) path_text += "\\" + name;
  write_key(text, path_text, node);
  // By this mark decode_file knows the text as UTF-16LE.
  std::u16string wide = u"\uFEFF";
  wide += utf8_to_utf16(text);
  return utf16le_bytes(wide);
}

}  // namespace corvantix::platform::linux_standin
