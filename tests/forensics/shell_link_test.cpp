// The Shell Link reader on images built byte by byte: every member of a full link in
// both string widths, the error table and the parts it steps over, and every prefix of
// a full image (run under the sanitizer build, a read past the image fails there).
#include "forensics/shell_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forensics/shell_link_builder.h"

namespace corvantix::forensics {
namespace {

using testing::build_shell_link;
using testing::filetime_of;
using testing::full_link_spec;
using testing::put_u16;
using testing::put_u32;
using testing::ShellLinkSpec;

// Makes a missing time visible as "absent" in a failed comparison instead of dereferencing an
// empty optional.
std::string format(const std::optional<UtcTime>& t) {
  return t ? format_forensic_time(*t) : "absent";
}

TEST(ShellLink, ReadsEveryMemberOfAFullUnicodeLink) {
  const ShellLinkResult link = parse_shell_link(build_shell_link(full_link_spec()));
  ASSERT_TRUE(link) << link.error().display();
  // The eight low bits are all set: ID list, LinkInfo, the five strings and the UTF-16 bit.
  EXPECT_EQ(link->link_flags, 0xFFu);
  EXPECT_EQ(link->file_attributes, 0x20u);
  // A FILETIME counts ticks of 100 ns, so the seventh decimal is the last one that can be other
  // than zero.
  EXPECT_EQ(format(link->creation_time), "2023-11-14T22:13:20.123456700Z");
  EXPECT_EQ(format(link->access_time), "2023-11-14T22:15:00Z");
  EXPECT_EQ(format(link->write_time), "2023-11-14T22:16:40.000000500Z");
  EXPECT_EQ(link->target_size, 48213u);
  // The UTF-16 base path replaces the byte one.
  EXPECT_EQ(link->local_base_path, "C:\\Users\\ann\\Documents\\r\xC3\xA9port.docx");
  EXPECT_EQ(link->common_path_suffix, std::nullopt) << "an empty suffix counts as absent";
  EXPECT_EQ(link->volume_label, "Work");
  ASSERT_TRUE(link->drive_type);
  EXPECT_EQ(link->drive_type->text(), "fixed");
  EXPECT_EQ(link->drive_serial_number, 0x1A2B3C4Du);
  EXPECT_EQ(link->name, "Quarterly report");
  EXPECT_EQ(link->relative_path, "..\\..\\..\\Documents\\r\xC3\xA9port.docx");
  EXPECT_EQ(link->working_dir, "C:\\Users\\ann\\Documents");
  EXPECT_EQ(link->arguments, "/n \"x\"");
  EXPECT_EQ(link->icon_location, "%SystemRoot%\\system32\\imageres.dll");
  EXPECT_EQ(link->machine_id, "desktop-ann");
  EXPECT_EQ(link->droid_volume_id, "6F2B1A55-9C3D-4E21-8F00-0A1B2C3D4E5F");
  EXPECT_EQ(link->droid_file_id, "1C2D3E4F-5A6B-11EE-9A7C-00155D012345");
}

// Absence differs between the two parts of a link. An empty label in LinkInfo reads as absent,
// while a string with its own flag, such as the name here, stays present when empty and is absent
// when the flag is clear.
TEST(ShellLink, ReadsByteStringsAndTheShortLinkInfoHeader) {
  ShellLinkSpec s;
  s.unicode = false;
  testing::LinkInfoSpec li;
  li.volume = testing::VolumeSpec{2, 0x0000BEEF, ""};
  li.base_path = "E:\\";
  li.suffix = "photos\\cat.jpg";
  s.link_info = li;
  s.name = "";
  s.arguments = "-x";
  const ShellLinkResult link = parse_shell_link(build_shell_link(s));
  ASSERT_TRUE(link) << link.error().display();
  EXPECT_EQ(link->local_base_path, "E:\\");
  EXPECT_EQ(link->common_path_suffix, "photos\\cat.jpg");
  EXPECT_EQ(link->drive_type->text(), "removable");
  EXPECT_EQ(link->drive_serial_number, 0xBEEFu);
  EXPECT_EQ(link->volume_label, std::nullopt) << "an empty label is absent";
  EXPECT_EQ(link->name, "") << "an empty string whose flag is set stays present";
  EXPECT_EQ(link->arguments, "-x");
  EXPECT_EQ(link->relative_path, std::nullopt);
  EXPECT_EQ(link->machine_id, std::nullopt);
  EXPECT_EQ(link->creation_time, std::nullopt);
}

// Raw values 0 to 6 have their own texts and the larger ones tested read "other". The raw number
// is kept in either case, so an unknown type loses nothing.
TEST(ShellLink, DriveTypesMapToTheirTexts) {
  const std::vector<std::pair<std::uint32_t, std::string_view>> rows = {
      {0, "unknown"}, {1, "no-root-dir"}, {2, "removable"}, {3, "fixed"},         {4, "remote"},
      {5, "cdrom"},   {6, "ramdisk"},     {7, "other"},     {0xFFFFFFFF, "other"}};
  for (const auto& [raw, text] : rows) {
    EXPECT_EQ(DriveType::from_raw(raw).text(), text) << raw;
    EXPECT_EQ(DriveType::from_raw(raw).raw, raw);
  }
}

// One row of the table. The image is a function, so each one is built when its row runs, and the
// images of 4 MB do not exist side by side.
struct EdgeRow {
  const char* label;
  std::function<std::string()> image;
  // The error's display text, or empty for a link that `check` inspects.
  std::string error;
  // Does nothing by default, so rows that expect an error can leave it out; it is not called for
  // them.
  std::function<void(const ShellLink&)> check = [](const ShellLink&) {};
};

// Exactly 76 bytes with all flags clear. Rows append bytes to it and then patch the fields they
// need: the header size at offset 0, the flags at offset 20, and the first part after the header
// at offset 76.
std::string header_only() {
  return build_shell_link(ShellLinkSpec{.unicode = false, .terminal = false});
}

TEST(ShellLink, RefusesOrStepsOverEachEdgeCase) {
  const std::vector<EdgeRow> rows = {
      {"75 bytes is too small", [] { return header_only().substr(0, 75); },
       "file too small to be a Shell Link: 75 bytes"},
      {"4194305 bytes is too large, whatever they hold", [] { return std::string(4194305, 'x'); },
       "file too large: 4194305 bytes (max 4194304)"},
      {"the size bound is tested before the header",
       [] { return header_only() + std::string(4194304 - 75, '\0'); },
       "file too large: 4194305 bytes (max 4194304)"},
      {"76 bytes with no flags hold only the header", header_only, "",
       [](const ShellLink& l) {
         // Comparing with a default link that differs in the attributes alone shows that no other
         // member was filled in.
         ShellLink header;
         header.file_attributes = 0x20;
         EXPECT_EQ(l, header);
       }},
      {"header size 77",
       [] {
         std::string b = header_only();
         put_u32(b, 0, 0x4D);
         return b;
       },
       "invalid header size: 77 (expected 76)"},
      {"one changed class id byte",
       [] {
         std::string b = header_only();
         // The class id takes the 16 bytes after the 4-byte header size, offsets 4 to 19, so this
         // changes its last byte.
         b[19] = 0x47;
         return b;
       },
       "invalid Shell Link CLSID"},
      {"an ID list flag in 77 bytes",
       [] {
         // The flag promises a 2-byte list size at offset 76, but a single byte is left.
         std::string b = header_only() + "x";
         put_u32(b, 20, 0x1);
         return b;
       },
       "truncated at offset 76 (need 2 bytes)"},
      {"an ID list of 100 in 150 bytes names the list's end",
       [] {
         // 76 + 74 makes 150 bytes. The list's size is at 76 and its items start at 78, so a list
         // of 100 ends at 178. The error gives that end as its offset, while the other truncation
         // rows give the start of what is missing.
         std::string b = header_only() + std::string(74, '\0');
         put_u32(b, 20, 0x1);
         put_u16(b, 76, 100);
         return b;
       },
       "truncated at offset 178 (need 100 bytes)"},
      {"LinkInfoSize 20",
       [] {
         // The 28 added bytes are more than the stated size of 20, so this is not a truncation:
         // the size itself is below the smallest LinkInfo header.
         std::string b = header_only() + std::string(28, '\0');
         put_u32(b, 20, 0x2);
         put_u32(b, 76, 20);
         return b;
       },
       "malformed LinkInfo: size < 28"},
      {"a LinkInfo flag with 3 bytes left",
       [] {
         std::string b = header_only() + "abc";
         put_u32(b, 20, 0x2);
         return b;
       },
       "truncated at offset 76 (need 4 bytes)"},
      {"a LinkInfo running past the image",
       [] {
         // 40 bytes follow the header and the size says 41, one too many. The size counts its own
         // four bytes, so the need is measured from offset 76.
         std::string b = header_only() + std::string(40, '\0');
         put_u32(b, 20, 0x2);
         put_u32(b, 76, 41);
         return b;
       },
       "truncated at offset 76 (need 41 bytes)"},
      {"5 UTF-16 characters with 9 bytes left",
       [] {
         // The offset in the error is that of the string's count, 76, while the need covers the
         // characters alone: 5 units of 2 bytes, of which 9 bytes remain.
         std::string b = build_shell_link(ShellLinkSpec{.name = "hello", .terminal = false});
         return b.substr(0, b.size() - 1);
       },
       "truncated at offset 76 (need 10 bytes)"},
      {"a string count with 1 byte left",
       [] {
         std::string b = build_shell_link(ShellLinkSpec{.name = "", .terminal = false});
         // Adds the relative path's flag (0x8) to an image that holds just an empty name. The
         // name's count ends at 78, and the one byte after it is too short for the next count.
         put_u32(b, 20, 0x80 | 0x4 | 0x8);
         return b + "z";
       },
       "truncated at offset 78 (need 2 bytes)"},
      {"no terminal block and an unknown block",
       [] {
         ShellLinkSpec s = full_link_spec();
         s.terminal = false;
         return build_shell_link(s);
       },
       "", [](const ShellLink& l) { EXPECT_EQ(l.machine_id, "desktop-ann"); }},
      {"a last block cut short ends the list",
       [] {
         ShellLinkSpec s = full_link_spec();
         s.terminal = false;
         // The appended block states a size larger than the 50 bytes present. That ends the list
         // without an error, and the machine id read from the earlier tracker remains.
         return build_shell_link(s) + testing::extra_block(0xA0000003, 96).substr(0, 50);
       },
       "", [](const ShellLink& l) { EXPECT_EQ(l.machine_id, "desktop-ann"); }},
      {"a block of 5 bytes is stepped over",
       [] {
         ShellLinkSpec s;
         // The length is passed explicitly because the text holds zero bytes. The block states
         // size 5: its own size field and one more byte, too few for a signature, yet the reader
         // must move on by exactly 5 to find the tracker.
         s.blocks.push_back(std::string("\x05\x00\x00\x00\x09", 5));
         s.tracker = std::nullopt;
         std::string b = build_shell_link(s);
         // Takes off the 4-byte terminal block that the builder wrote, so the tracker can follow
         // the short block; a new terminal block of four zeros is added after it.
         b.resize(b.size() - 4);
         return b + testing::tracker_block({"m"}) + std::string(4, '\0');
       },
       "", [](const ShellLink& l) { EXPECT_EQ(l.machine_id, "m"); }},
      {"a tracker of 88 bytes is ignored",
       [] {
         // A tracker of the wrong size leaves the machine id absent, but the link itself still
         // decodes.
         return build_shell_link(
             ShellLinkSpec{.tracker = testing::TrackerSpec{.machine_id = "pc", .size = 88}});
       },
       "", [](const ShellLink& l) { EXPECT_EQ(l.machine_id, std::nullopt); }},
      {"a later tracker replaces an earlier one",
       [] {
         ShellLinkSpec s{.tracker = testing::TrackerSpec{"first"}};
         s.blocks.push_back(testing::tracker_block({"second"}));
         return build_shell_link(s);
       },
       "", [](const ShellLink& l) { EXPECT_EQ(l.machine_id, "second"); }},
      {"a machine id of 16 bytes has no zero to end at",
       [] {
         // Sixteen characters fill the field completely, so the reader has to stop at the field's
         // width and not look for a zero byte in what follows.
         return build_shell_link(
             ShellLinkSpec{.tracker = testing::TrackerSpec{"0123456789abcdef"}});
       },
       "", [](const ShellLink& l) { EXPECT_EQ(l.machine_id, "0123456789abcdef"); }},
      {"an empty Unicode base path keeps the byte one",
       [] {
         // The header has the Unicode offsets, but an empty string there must not replace a usable
         // byte path.
         testing::LinkInfoSpec li{
             .header_size = 0x24, .base_path = "C:\\a.txt", .base_path_unicode = ""};
         return build_shell_link(ShellLinkSpec{.link_info = li});
       },
       "", [](const ShellLink& l) { EXPECT_EQ(l.local_base_path, "C:\\a.txt"); }},
      {"header 0x1C has no Unicode offsets to read",
       [] {
         testing::LinkInfoSpec li{
             .header_size = 0x24, .base_path = "C:\\a.txt", .base_path_unicode = "C:\\wide.txt"};
         std::string b = build_shell_link(ShellLinkSpec{.link_info = li});
         // The header size is the second field of LinkInfo. Lowering it leaves the wide path in
         // the image, so a reader that took the Unicode offset without checking the size would
         // return "C:\\wide.txt".
         put_u32(b, 76 + 4, 0x1C);
         return b;
       },
       "", [](const ShellLink& l) { EXPECT_EQ(l.local_base_path, "C:\\a.txt"); }},
      {"a volume id with fewer than 16 bytes to the end is not read",
       [] {
         testing::LinkInfoSpec li{.volume = testing::VolumeSpec{3, 7, ""}};
         std::string b = build_shell_link(ShellLinkSpec{.link_info = li});
         // The field at LinkInfo offset 12 says where the volume id starts. It is moved to 32 and
         // LinkInfo is cut to 47 bytes, which leaves 15. The drive type and serial are then
         // absent, with no error.
         put_u32(b, 76 + 12, 0x1C + 4);  // 15 bytes before the LinkInfo's end
         put_u32(b, 76, 0x1C + 4 + 15);
         return b.substr(0, 76 + 0x1C + 4 + 15);
       },
       "",
       [](const ShellLink& l) {
         EXPECT_EQ(l.drive_type, std::nullopt);
         EXPECT_EQ(l.drive_serial_number, std::nullopt);
       }},
      {"a base path without zero byte ends at LinkInfoSize, not at the image's end",
       [] {
         testing::LinkInfoSpec li{.base_path = "C:\\x"};
         std::string b = build_shell_link(ShellLinkSpec{.link_info = li, .name = "tail"});
         // The base path is four characters and a zero byte at the end of LinkInfo, so the
         // structure ends at 76 + 28 + 5 = 109. Overwriting byte 108 removes the zero; reading
         // further would run into the count of the name.
         const std::size_t end_of_info = 76 + 0x1C + 5;
         b[end_of_info - 1] = 'y';  // the zero byte of the base path
         return b;
       },
       "",
       [](const ShellLink& l) {
         EXPECT_EQ(l.local_base_path, "C:\\xy");
         EXPECT_EQ(l.name, "tail");
       }},
      // The shell writes byte strings in the system's ANSI code page, Windows-1252 here
      // (and in the stand-in): "café" and "€" are one byte each.
      {"byte strings are in the ANSI code page",
       [] {
         testing::LinkInfoSpec li{.base_path = "C:\\caf\xE9"};
         // The name is written as two literals because a hex escape takes every hex digit after
         // it: in one literal, the "b" would become part of \xFF.
         return build_shell_link(ShellLinkSpec{.link_info = li,
                                               .unicode = false,
                                               .name = "a\xFF"
                                                       "b \x80"});
       },
       "",
       [](const ShellLink& l) {
         EXPECT_EQ(l.local_base_path, "C:\\caf\xC3\xA9");
         EXPECT_EQ(l.name,
                   "a\xC3\xBF"
                   "b \xE2\x82\xAC");
       }},
      {"an unpaired surrogate becomes U+FFFD",
       [] {
         std::string b = build_shell_link(ShellLinkSpec{.name = "ab"});
         // The name's count is at 76, so offset 78 is its first unit, the "a". The "b" after it is
         // no low surrogate, so the lone 0xD800 is replaced and the "b" is kept.
         put_u16(b, 78, 0xD800);
         return b;
       },
       "",
       [](const ShellLink& l) {
         EXPECT_EQ(l.name,
                   "\xEF\xBF\xBD"
                   "b");
       }},
      {"zero and pre-1970 FILETIMEs are absent, 1970 itself is not",
       [] {
         // The access time is one 100 ns tick before 1970 and the write time is 1970 exactly, so
         // the two sit on either side of the limit.
         return build_shell_link(
             ShellLinkSpec{.creation = 0, .access = filetime_of(0) - 1, .write = filetime_of(0)});
       },
       "",
       [](const ShellLink& l) {
         EXPECT_EQ(l.creation_time, std::nullopt);
         EXPECT_EQ(l.access_time, std::nullopt);
         EXPECT_EQ(format(l.write_time), "1970-01-01T00:00:00Z");
       }},
  };
  for (const EdgeRow& row : rows) {
    SCOPED_TRACE(row.label);
    const ShellLinkResult link = parse_shell_link(row.image());
    // The empty error text marks a row that must decode, so a new row that expects an error has to
    // give its text, or it will be taken for a valid link.
    if (row.error.empty()) {
      ASSERT_TRUE(link) << link.error().display();
      row.check(link.value());
    } else {
      ASSERT_FALSE(link);
      EXPECT_EQ(link.error().display(), row.error);
    }
  }
}

TEST(ShellLink, EveryPrefixOfAFullImageIsAnErrorOfTheTableOrALink) {
  for (bool unicode : {true, false}) {
    ShellLinkSpec spec = full_link_spec();
    spec.unicode = unicode;
    const std::string image = build_shell_link(spec);
    // Counted anew for each string width, so both must reach the minimum below and one cannot make
    // up for the other.
    std::size_t links = 0;
    // The upper end is included, so the last round parses the whole image; the first one parses an
    // empty string.
    for (std::size_t n = 0; n <= image.size(); ++n) {
      // A copy of exactly n bytes, so the sanitizer sees any read past it.
      const std::string prefix = image.substr(0, n);
      const ShellLinkResult link = parse_shell_link(prefix);
      if (link) {
        ++links;
        continue;
      }
      // Cutting the end off leaves the values before the cut as they were, so a bad header size,
      // class id or LinkInfo size cannot arise. Below 76 bytes the image is too small; from there
      // on, a part that is cut short is truncated.
      const auto kind = link.error().kind;
      EXPECT_TRUE(kind == ShellLinkError::Kind::too_small ||
                  kind == ShellLinkError::Kind::truncated)
          << n << ": " << link.error().display();
    }
    // Cuts inside the ExtraData still decode: the list just ends.
    EXPECT_GT(links, 100u);
  }
}

}  // namespace
}  // namespace corvantix::forensics
