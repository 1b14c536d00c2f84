/*
 * Decodes a shortcut image in one forward pass with a single running offset. parse_shell_link
 * checks the size and fixed header, then steps through the optional sections in stored order,
 * because the start of one is known only from the length of the one before. Damage up to the
 * strings ends the parse with an error, but bad offsets inside LinkInfo or a broken tail of extra
 * blocks merely leave members unset. The small readers check no bounds, so their callers must.
 */
#include "forensics/shell_link.h"

#include <cstring>
#include <utility>

#include "core/text.h"
#include "platform/ansi_text.h"

namespace corvantix::forensics {

namespace {

using Kind = ShellLinkError::Kind;

constexpr std::uint32_t kHasLinkTargetIdList = 0x1;
constexpr std::uint32_t kHasLinkInfo = 0x2;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kTrackerSignature = 0xA0000003;
// The fixed LinkInfo fields end at byte 28 (the suffix offset sits at 24), so this minimum lets
// read_link_info fetch them without further checks.
constexpr std::size_t kMinLinkInfoSize = 28;
constexpr std::size_t kMinTrackerSize = 96;
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ULL;

// 00021401-0000-0000-C000-000000000046 as stored.
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Reads at offsets the caller has checked against the view's size.
std::uint16_t u16_at(std::string_view d, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) |
                                    static_cast<unsigned char>(d[at + 1]) << 8);
}

std::uint32_t u32_at(std::string_view d, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + i]);
  return v;
}

std::uint64_t u64_at(std::string_view d, std::size_t at) {
  return static_cast<std::uint64_t>(u32_at(d, at + 4)) << 32 | u32_at(d, at);
}

std::optional<UtcTime> filetime(std::uint64_t value) {
  // Tested before the subtraction, which is unsigned and would wrap to a huge time.
  if (value < kUnixEpochTicks) return std::nullopt;
  const std::uint64_t ticks = value - kUnixEpochTicks;
  // A value 15000000 ticks past the epoch becomes 1 s and 500000000 ns; the remainder times 100
  // stays below 1000000000 and fits 32 bits.
  auto t = UtcTime::from_parts(static_cast<std::int64_t>(ticks / 10'000'000),
                               static_cast<std::uint32_t>(ticks % 10'000'000 * 100));
  if (!t) return std::nullopt;
  return *t;
}

// The bytes from `at` to the first zero byte or the end of `area`, in the system's ANSI
// code page as the shell wrote them.
std::string byte_string(std::string_view area, std::size_t at) {
  std::string_view rest = area.substr(at);
  // Without a zero byte find gives npos and the whole rest is taken.
  return platform::ansi_to_utf8(rest.substr(0, rest.find('\0')));
}

// UTF-16 units from `at` to the first zero unit or the end of `area` (an odd last
// byte is ignored).
std::string utf16_string(std::string_view area, std::size_t at) {
  std::u16string units;
  for (std::size_t i = at; i + 2 <= area.size(); i += 2) {
    const char16_t unit = u16_at(area, i);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return utf16_to_utf8(units);
}

std::string guid_text(std::string_view d, std::size_t at) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  auto hex = [&](std::uint64_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) out.push_back(kHex[(v >> (4 * i)) & 0xF]);
  };
  // The first three groups are little-endian integers and the last eight bytes keep their stored
  // order, so 78 56 34 12 at the start prints as 12345678.
  hex(u32_at(d, at), 8);
  out.push_back('-');
  hex(u16_at(d, at + 4), 4);
  out.push_back('-');
  hex(u16_at(d, at + 6), 4);
  out.push_back('-');
  for (std::size_t i = 8; i < 16; ++i) {
    if (i == 10) out.push_back('-');
    hex(static_cast<unsigned char>(d[at + i]), 2);
  }
  return out;
}

std::optional<std::string> non_empty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Never fails: what does not fit is left out. `li` is exactly LinkInfoSize bytes.
void read_link_info(std::string_view li, ShellLink& link) {
  const std::size_t size = li.size();
  const std::uint32_t header_size = u32_at(li, 4);
  const std::uint32_t flags = u32_at(li, 8);
  std::optional<std::uint32_t> base_unicode, suffix_unicode;
  // The two Unicode offsets exist only in the longer header. header_size is the file's own claim,
  // so the real size is tested too before they are read.
  if (header_size >= 0x24 && size >= 32) {
    base_unicode = u32_at(li, 28);
    if (size >= 36) suffix_unicode = u32_at(li, 32);
  }
  // Zero means the field is not there; an offset at or past the end is treated likewise, which
  // also keeps substr in the string readers from throwing.
  auto inside = [size](std::uint32_t offset) { return offset != 0 && offset < size; };

  if ((flags & kVolumeIdAndLocalBasePath) != 0) {
    const std::uint32_t volume = u32_at(li, 12);
    // The last field read here ends 16 bytes into the volume block. The subtraction cannot wrap
    // because inside() has already put volume below size.
    if (inside(volume) && size - volume >= 16) {
      link.drive_type = DriveType::from_raw(u32_at(li, volume + 4));
      link.drive_serial_number = u32_at(li, volume + 8);
      const std::uint32_t label = u32_at(li, volume + 12);
      // The label offset counts from the volume block, not from LinkInfo: with the block at 28 and
      // a label offset of 16 the text starts at 44.
      if (label != 0 && label < size - volume) {
        link.volume_label = non_empty(byte_string(li, volume + label));
      }
    }
    if (const std::uint32_t base = u32_at(li, 16); inside(base)) {
      link.local_base_path = non_empty(byte_string(li, base));
    }
    if (base_unicode && inside(*base_unicode)) {
      // Must follow the byte form, which stays when this one turns out empty.
      if (auto wide = non_empty(utf16_string(li, *base_unicode))) link.local_base_path = wide;
    }
  }
  if (const std::uint32_t suffix = u32_at(li, 24); inside(suffix)) {
    link.common_path_suffix = non_empty(byte_string(li, suffix));
  }
  if (suffix_unicode && inside(*suffix_unicode)) {
    if (auto wide = non_empty(utf16_string(li, *suffix_unicode))) link.common_path_suffix = wide;
  }
}

void read_tracker(std::string_view block, ShellLink& link) {
  // A fixed 16-byte field: a shorter name ends at its first zero byte, a full one has no
  // terminator.
  std::string_view machine = block.substr(16, 16);
  link.machine_id = platform::ansi_to_utf8(machine.substr(0, machine.find('\0')));
  link.droid_volume_id = guid_text(block, 32);
  link.droid_file_id = guid_text(block, 48);
}

}  // namespace

std::string_view DriveType::text() const {
  switch (kind) {
    case Kind::unknown:
      return "unknown";
    case Kind::no_root_dir:
      return "no-root-dir";
    case Kind::removable:
      return "removable";
    case Kind::fixed:
      return "fixed";
    case Kind::remote:
      return "remote";
    case Kind::cdrom:
      return "cdrom";
    case Kind::ramdisk:
      return "ramdisk";
    case Kind::other:
      return "other";
  }
  return "other";
}

DriveType DriveType::from_raw(std::uint32_t value) {
  // The cast relies on the enumerators standing in the order of the raw values 0 to 6: 3 gives
  // fixed, 9 gives other with raw 9 kept.
  const Kind kind = value <= 6 ? static_cast<Kind>(value) : Kind::other;
  return DriveType{kind, value};
}

std::string ShellLinkError::display() const {
  switch (kind) {
    case Kind::too_small:
      return "file too small to be a Shell Link: " + std::to_string(a) + " bytes";
    case Kind::too_large:
      return "file too large: " + std::to_string(a) + " bytes (max " +
             std::to_string(kMaxShellLinkBytes) + ")";
    case Kind::bad_header_size:
      return "invalid header size: " + std::to_string(a) + " (expected 76)";
    case Kind::bad_class_id:
      return "invalid Shell Link CLSID";
    case Kind::truncated:
      return "truncated at offset " + std::to_string(a) + " (need " + std::to_string(b) + " bytes)";
    case Kind::malformed_link_info:
      return "malformed LinkInfo: size < 28";
  }
  return {};
}

ShellLinkResult parse_shell_link(std::string_view image) {
  const std::size_t length = image.size();
  if (length > kMaxShellLinkBytes) return ShellLinkError{Kind::too_large, length};
  if (length < kShellLinkHeaderSize) return ShellLinkError{Kind::too_small, length};
  if (const std::uint32_t header = u32_at(image, 0); header != kShellLinkHeaderSize) {
    return ShellLinkError{Kind::bad_header_size, header};
  }
  if (std::memcmp(image.data() + 4, kLinkClsid, sizeof kLinkClsid) != 0) {
    return ShellLinkError{Kind::bad_class_id};
  }

  ShellLink link;
  link.link_flags = u32_at(image, 20);
  link.file_attributes = u32_at(image, 24);
  link.creation_time = filetime(u64_at(image, 28));
  link.access_time = filetime(u64_at(image, 36));
  link.write_time = filetime(u64_at(image, 44));
  link.target_size = u32_at(image, 52);
  const std::uint32_t flags = link.link_flags;
  // From here on offset never exceeds length, since it moves only after a bounds check; the length
  // - offset tests below rely on that, as the unsigned difference would otherwise wrap.
  std::size_t offset = kShellLinkHeaderSize;

  if ((flags & kHasLinkTargetIdList) != 0) {
    if (length < offset + 2) return ShellLinkError{Kind::truncated, offset, 2};
    const std::size_t list_size = u16_at(image, offset);
    const std::size_t end = offset + 2 + list_size;
    if (end > length) return ShellLinkError{Kind::truncated, end, list_size};
    offset = end;
  }

  if ((flags & kHasLinkInfo) != 0) {
    if (length - offset < 4) return ShellLinkError{Kind::truncated, offset, 4};
    const std::uint32_t size = u32_at(image, offset);
    if (size < kMinLinkInfoSize) return ShellLinkError{Kind::malformed_link_info};
    if (size > length - offset) return ShellLinkError{Kind::truncated, offset, size};
    read_link_info(image.substr(offset, size), link);
    offset += size;
  }

  const bool unicode = (flags & kIsUnicode) != 0;
  // The order matters twice: it is that of the strings in the file and that of their flag bits,
  // 0x4 for name up to 0x40 for icon_location.
  std::optional<std::string>* strings[] = {&link.name, &link.relative_path, &link.working_dir,
                                           &link.arguments, &link.icon_location};
  for (std::size_t i = 0; i < 5; ++i) {
    if ((flags & (0x4u << i)) == 0) continue;
    if (length - offset < 2) return ShellLinkError{Kind::truncated, offset, 2};
    const std::size_t count = u16_at(image, offset);
    // The count is in characters, so 5 means 10 bytes of UTF-16 but 5 bytes otherwise.
    const std::size_t bytes = unicode ? count * 2 : count;
    if (bytes > length - offset - 2) return ShellLinkError{Kind::truncated, offset, bytes};
    std::string_view chars = image.substr(offset + 2, bytes);
    if (unicode) {
      std::u16string units(count, u'\0');
      for (std::size_t c = 0; c < count; ++c) units[c] = u16_at(chars, 2 * c);
      *strings[i] = utf16_to_utf8(units);
    } else {
      *strings[i] = platform::ansi_to_utf8(chars);
    }
    offset += 2 + bytes;
  }

  while (length - offset >= 4) {
    const std::uint32_t size = u32_at(image, offset);
    // A size below 4 would not even cover its own field, and 0 would loop forever. Stopping is not
    // an error: what was decoded so far is still returned.
    if (size < 4 || size > length - offset) break;  // the terminal block, or cut short
    // The test for 8 comes first because the signature lies in bytes 4 to 7, which a smaller block
    // lacks. A second matching block overwrites what the first one set.
    if (size >= 8 && u32_at(image, offset + 4) == kTrackerSignature && size >= kMinTrackerSize) {
      read_tracker(image.substr(offset, size), link);
    }
    offset += size;
  }
  return link;
}

}  // namespace corvantix::forensics
