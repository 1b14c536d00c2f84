#pragma once
// Builds Shell Link (.lnk) images byte by byte for the tests: header fields, an ID
// list, a LinkInfo (VolumeID with label and serial, base path and suffix as bytes and
// UTF-16, header 0x1C or 0x24), the five strings in either width, and ExtraData with a
// TrackerDataBlock, other blocks and an optional terminal block. Flags follow from what
// is given; `extra_flags` adds more.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"

namespace corvantix::testing {

// 100-ns ticks since 1601 of a second count since 1970.
inline std::uint64_t filetime_of(std::int64_t unix_seconds, std::uint32_t hundred_ns = 0) {
  return static_cast<std::uint64_t>(unix_seconds) * 10'000'000ULL + hundred_ns +
         116444736000000000ULL;
}

inline void put_u16(std::string& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}
inline void put_u32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void add_u16(std::string& out, std::uint16_t v) {
  out.append(2, '\0');
  put_u16(out, out.size() - 2, v);
}
inline void add_u32(std::string& out, std::uint32_t v) {
  out.append(4, '\0');
  put_u32(out, out.size() - 4, v);
}
inline void add_u64(std::string& out, std::uint64_t v) {
  add_u32(out, static_cast<std::uint32_t>(v));
  add_u32(out, static_cast<std::uint32_t>(v >> 32));
}
inline void add_utf16(std::string& out, std::u16string_view units) {
  for (char16_t u : units) add_u16(out, u);
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" as a GUID is stored (Data1..3 little-endian).
inline std::string guid_bytes(const std::string& text) {
  auto hex = [&](std::size_t at, std::size_t digits) {
    return static_cast<std::uint32_t>(std::stoul(text.substr(at, digits), nullptr, 16));
  };
  std::string out;
  add_u32(out, hex(0, 8));
  add_u16(out, static_cast<std::uint16_t>(hex(9, 4)));
  add_u16(out, static_cast<std::uint16_t>(hex(14, 4)));
  for (std::size_t at : {19u, 21u, 24u, 26u, 28u, 30u, 32u, 34u}) {
    out.push_back(static_cast<char>(hex(at, 2)));
  }
  return out;
}

struct VolumeSpec {
  std::uint32_t drive_type = 3;  // fixed
  std::uint32_t serial = 0;
  std::string label = {};  // written with its zero byte
};

struct LinkInfoSpec {
  std::uint32_t header_size = 0x1C;  // 0x24 adds the Unicode offsets
  std::optional<VolumeSpec> volume = {};
  std::optional<std::string> base_path = {};          // bytes
  std::optional<std::string> base_path_unicode = {};  // UTF-8, written as UTF-16 (header 0x24)
  std::optional<std::string> suffix = {};             // bytes; written even when empty
  std::optional<std::string> suffix_unicode = {};     // (header 0x24)
};

struct TrackerSpec {
  std::string machine_id = {};  // at most 16 bytes, zero-filled
  std::string droid_volume = "00000000-0000-0000-0000-000000000000";
  std::string droid_file = "00000000-0000-0000-0000-000000000000";
  std::uint32_t size = 96;  // 88 makes it too short to be read
};

struct ShellLinkSpec {
  std::uint32_t extra_flags = 0;
  std::uint32_t attributes = 0x20;
  std::uint64_t creation = 0, access = 0, write = 0;
  std::uint32_t target_size = 0;
  std::optional<std::string> id_list = {};  // the list's bytes, after its 16-bit size
  std::optional<LinkInfoSpec> link_info = {};
  bool unicode = true;
  std::optional<std::string> name = {}, relative_path = {}, working_dir = {}, arguments = {},
                             icon_location = {};
  std::optional<TrackerSpec> tracker = {};
  std::vector<std::string> blocks = {};  // whole other ExtraData blocks, after the tracker
  bool terminal = true;
};

inline std::string link_info_bytes(const LinkInfoSpec& li) {
  const bool wide_offsets = li.header_size >= 0x24;
  std::string body;  // everything after the header
  const std::uint32_t header = wide_offsets ? 0x24 : 0x1C;
  auto offset = [&] { return static_cast<std::uint32_t>(header + body.size()); };
  std::uint32_t volume = 0, base = 0, suffix = 0, base_u = 0, suffix_u = 0;
  if (li.volume) {
    volume = offset();
    add_u32(body, static_cast<std::uint32_t>(16 + li.volume->label.size() + 1));
    add_u32(body, li.volume->drive_type);
    add_u32(body, li.volume->serial);
    add_u32(body, 16);
    body += li.volume->label;
    body.push_back('\0');
  }
  if (li.base_path) {
    base = offset();
    body += *li.base_path;
    body.push_back('\0');
  }
  if (li.suffix) {
    suffix = offset();
    body += *li.suffix;
    body.push_back('\0');
  }
  if (li.base_path_unicode) {
    base_u = offset();
    add_utf16(body, utf8_to_utf16(*li.base_path_unicode));
    add_u16(body, 0);
  }
  if (li.suffix_unicode) {
    suffix_u = offset();
    add_utf16(body, utf8_to_utf16(*li.suffix_unicode));
    add_u16(body, 0);
  }
  std::string out;
  add_u32(out, static_cast<std::uint32_t>(header + body.size()));
  add_u32(out, li.header_size);
  add_u32(out, (li.volume || li.base_path || li.base_path_unicode) ? 0x1 : 0x0);
  add_u32(out, volume);
  add_u32(out, base);
  add_u32(out, 0);  // no network link
  add_u32(out, suffix);
  if (wide_offsets) {
    add_u32(out, base_u);
    add_u32(out, suffix_u);
  }
  return out + body;
}

inline std::string tracker_block(const TrackerSpec& t) {
  std::string out;
  add_u32(out, t.size);
  add_u32(out, 0xA0000003);
  add_u32(out, 0x58);
  add_u32(out, 0);
  std::string machine = t.machine_id;
  machine.resize(16, '\0');
  out += machine;
  out += guid_bytes(t.droid_volume) + guid_bytes(t.droid_file);
  out += guid_bytes(t.droid_volume) + guid_bytes(t.droid_file);  // the birth droid
  out.resize(t.size, '\0');
  return out;
}

inline std::string build_shell_link(const ShellLinkSpec& spec) {
  std::uint32_t flags = spec.extra_flags;
  if (spec.id_list) flags |= 0x1;
  if (spec.link_info) flags |= 0x2;
  if (spec.name) flags |= 0x4;
  if (spec.relative_path) flags |= 0x8;
  if (spec.working_dir) flags |= 0x10;
  if (spec.arguments) flags |= 0x20;
  if (spec.icon_location) flags |= 0x40;
  if (spec.unicode) flags |= 0x80;
  std::string out;
  add_u32(out, 0x4C);
  out += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  add_u32(out, flags);
  add_u32(out, spec.attributes);
  add_u64(out, spec.creation);
  add_u64(out, spec.access);
  add_u64(out, spec.write);
  add_u32(out, spec.target_size);
  add_u32(out, 0);  // icon index
  add_u32(out, 1);  // show normal
  add_u16(out, 0);  // hot key
  out.append(10, '\0');
  if (spec.id_list) {
    add_u16(out, static_cast<std::uint16_t>(spec.id_list->size()));
    out += *spec.id_list;
  }
  if (spec.link_info) out += link_info_bytes(*spec.link_info);
  for (const auto* s :
       {&spec.name, &spec.relative_path, &spec.working_dir, &spec.arguments, &spec.icon_location}) {
    if (!*s) continue;
    if (spec.unicode) {
      const std::u16string units = utf8_to_utf16(**s);
      add_u16(out, static_cast<std::uint16_t>(units.size()));
      add_utf16(out, units);
    } else {
      add_u16(out, static_cast<std::uint16_t>((*s)->size()));
      out += **s;
    }
  }
  if (spec.tracker) out += tracker_block(*spec.tracker);
  for (const std::string& block : spec.blocks) out += block;
  if (spec.terminal) add_u32(out, 0);
  return out;
}

// An ExtraData block of `size` bytes with `signature`, zero-filled.
inline std::string extra_block(std::uint32_t signature, std::uint32_t size) {
  std::string out;
  add_u32(out, size);
  add_u32(out, signature);
  out.resize(size, '\0');
  return out;
}

// A shortcut with every part: Unicode strings, LinkInfo with header 0x24, a tracker.
inline ShellLinkSpec full_link_spec() {
  ShellLinkSpec s;
  s.creation = filetime_of(1700000000, 1234567);
  s.access = filetime_of(1700000100);
  s.write = filetime_of(1700000200, 5);
  s.target_size = 48213;
  s.id_list = std::string(
      "\x14\x00\x1F\x50\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00"
      "\x2B\x30\x30\x9D\x00\x00",
      22);
  LinkInfoSpec li;
  li.header_size = 0x24;
  li.volume = VolumeSpec{3, 0x1A2B3C4D, "Work"};
  li.base_path = "C:\\Users\\ann\\Documents\\report.docx";
  li.base_path_unicode = "C:\\Users\\ann\\Documents\\r\xC3\xA9port.docx";
  li.suffix = "";
  s.link_info = li;
  s.name = "Quarterly report";
  s.relative_path = "..\\..\\..\\Documents\\r\xC3\xA9port.docx";
  s.working_dir = "C:\\Users\\ann\\Documents";
  s.arguments = "/n \"x\"";
  s.icon_location = "%SystemRoot%\\system32\\imageres.dll";
  s.tracker = TrackerSpec{"desktop-ann", "6F2B1A55-9C3D-4E21-8F00-0A1B2C3D4E5F",
                          "1C2D3E4F-5A6B-11EE-9A7C-00155D012345", 96};
  s.blocks.push_back(extra_block(0xA0000009, 12));  // another block, stepped over
  return s;
}

}  // namespace corvantix::testing
