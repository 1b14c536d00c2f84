// Port helpers that are the same on every platform.
#include "platform/hashing.h"
#include "platform/process.h"
#include "platform/random.h"

namespace corvantix::platform {

namespace {

std::string format_uuid_v4(std::uint8_t* b) {
  // Sets six bits in the caller's buffer: the high half of byte 6 becomes 4, the version, and the
  // top two bits of byte 8 become binary 10, the variant. Two bytes of 0xFF turn into 0x4F and
  // 0xBF.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  // Written in place: a scan makes one per item.
  std::string out(36, '-');
  char* at = out.data();
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++at;
    *at++ = hex[b[i] >> 4];
    *at++ = hex[b[i] & 0xF];
  }
  return out;
}

}  // namespace

std::string uuid_v4(const Random& random) {
  std::uint8_t b[16];
  random.fill(b, sizeof b);
  return format_uuid_v4(b);
}

std::string UuidBatch::next() {
  // Random bytes are drawn again only when the whole batch is used up; the id at index 2 starts at
  // byte 32.
  if (used_ == kIds) {
    random_.fill(bytes_.data(), bytes_.size());
    used_ = 0;
  }
  return format_uuid_v4(bytes_.data() + 16 * used_++);
}

std::string to_hex(const Sha256Digest& digest) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (auto v : digest) {
    out.push_back(hex[v >> 4]);
    out.push_back(hex[v & 0xF]);
  }
  return out;
}

Sha256Digest sha256_of(const Hashing& hashing, std::string_view data) {
  auto h = hashing.sha256();
  h->update(data);
  return h->finish();
}

std::string quote_windows_arg(const std::string& arg) {
  // An empty argument still needs quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  // Backslashes are special only before a quote, so they are counted until the next character
  // decides. One backslash and a quote come out as three backslashes and a quote.
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
      out.push_back('"');
      backslashes = 0;
    } else {
      out.append(backslashes, '\\');
      out.push_back(c);
      backslashes = 0;
    }
  }
  // Doubled so that a trailing backslash does not escape the closing quote.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string build_windows_command_line(const std::string& program,
                                       const std::vector<std::string>& args) {
  std::string line = quote_windows_arg(program);
  for (const auto& a : args) {
    line.push_back(' ');
    line += quote_windows_arg(a);
  }
  return line;
}

}  // namespace corvantix::platform
