// The stand-in's shortcut is a Shell Link file that the forensic reader accepts:
// header and class id, the strings, the absolute target and the identifier in the
// property store.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "core/text.h"
#include "core/winpath.h"
#include "forensics/shell_link.h"
#include "platform/shell_identity.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

// What the stand-in writes, read with the forensic Shell Link reader; the two
// ExtraData blocks that reader steps over (the environment target and the property
// store with the identifier) are read here.
struct ParsedLink {
  std::uint32_t flags = 0;
  // Starts at -1 so that a link that was not parsed differs from one with icon 0, the index
  // expected below.
  std::int32_t icon_index = -1;
  std::uint32_t show_command = 0;
  std::vector<std::string> strings;  // in file order
  std::optional<std::string> env_target;
  std::optional<std::string> app_id;
};

// Reads four bytes, lowest first, by shifting them in from the top: 4C 00 00 00 gives 76. at()
// throws beyond the end, so a cut-off file fails the test instead of being read out of bounds.
std::uint32_t u32_at(const std::string& d, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(d.at(at + i));
  return v;
}
std::uint16_t u16_at(const std::string& d, std::size_t at) {
  return std::uint16_t(std::uint8_t(d.at(at)) | std::uint8_t(d.at(at + 1)) << 8);
}
// `chars` counts UTF-16 units, not bytes. Zeros used as terminator or padding are kept, and the
// callers cut at the first one.
std::string utf16_at(const std::string& d, std::size_t at, std::size_t chars) {
  std::u16string s;
  for (std::size_t i = 0; i < chars; ++i) s.push_back(u16_at(d, at + 2 * i));
  return utf16_to_utf8(s);
}

const std::string kAppModelFormat(
    "\x55\x28\x4C\x9F\x79\x9F\x39\x4B\xA8\xD0\xE1\xD4\x2D\xE1\xD5\xF3", 16);

// Takes flags and strings from the forensic reader, then walks the ExtraData blocks by their
// sizes. EXPECT is used because ASSERT needs a function returning void; after a refusal the caller
// gets a link with its defaults.
ParsedLink parse_link(const std::string& data) {
  ParsedLink link;
  const forensics::ShellLinkResult read = forensics::parse_shell_link(data);
  EXPECT_TRUE(read) << read.error().display();
  if (!read) return link;
  link.flags = read->link_flags;
  // Either bit would put a further structure between the header and the strings, and the walk from
  // 0x4C below would start in the wrong place.
  EXPECT_EQ(link.flags & 0x3, 0u) << "no id list and no link info are written";
  // Absent strings leave no gap: without a relative path, the working folder moves up to second
  // place.
  for (const auto& s :
       {read->name, read->relative_path, read->working_dir, read->arguments, read->icon_location}) {
    if (s) link.strings.push_back(*s);
  }
  link.icon_index = static_cast<std::int32_t>(u32_at(data, 0x38));
  link.show_command = u32_at(data, 0x3C);
  // The ExtraData starts after the strings (UTF-16, each with its 16-bit count).
  std::size_t pos = 0x4C;
  // A string of n units takes 2 + 2n bytes, so the description "d" takes 4. The length has to be
  // counted in UTF-16 again, since the reader returned UTF-8.
  for (const std::string& s : link.strings) pos += 2 + 2 * utf8_to_utf16(s).size();
  while (pos + 8 <= data.size()) {
    const std::uint32_t size = u32_at(data, pos);
    // A size below 8 ends the list, and a size reaching past the data stops the walk. The check
    // also guarantees progress, as a size of 0 would leave `pos` where it is.
    if (size < 8 || pos + size > data.size()) break;
    const std::uint32_t signature = u32_at(data, pos + 4);
    if (signature == 0xA0000001) {
      // Behind the 8 bytes of size and signature come 260 bytes of single-byte text, then the same
      // target as 260 UTF-16 units, so the wide form starts at offset 268.
      std::string target = utf16_at(data, pos + 8 + 260, 260);
      link.env_target = target.substr(0, target.find('\0'));
    } else if (signature == 0xA0000009) {
      // Storages follow one another, each led by its size, and a size of 0 ends them; the values
      // inside a storage are chained in the same way.
      std::size_t storage = pos + 8;
      for (std::uint32_t storage_size = u32_at(data, storage); storage_size != 0;
           storage += storage_size, storage_size = u32_at(data, storage)) {
        EXPECT_EQ(u32_at(data, storage + 4), 0x53505331u);
        const bool app_model = data.substr(storage + 8, 16) == kAppModelFormat;
        // Size, version mark and the 16-byte format id take 4 + 4 + 16 bytes, so the first value
        // is at 24.
        std::size_t value = storage + 24;
        for (std::uint32_t value_size = u32_at(data, value); value_size != 0;
             value += value_size, value_size = u32_at(data, value)) {
          // A value has its size at 0, its id at 4 and one reserved byte at 8, which puts the type
          // at the odd offset 9. Two padding bytes follow the type, then the character count at 13
          // and the text at 17.
          const std::uint32_t id = u32_at(data, value + 4);
          const std::uint16_t type = u16_at(data, value + 9);
          if (app_model && id == 5 && type == 0x1F) {
            std::string text = utf16_at(data, value + 17, u32_at(data, value + 13));
            link.app_id = text.substr(0, text.find('\0'));
          }
        }
      }
    }
    pos += size;
  }
  return link;
}

// Takes a path of the host, not a Windows one. A file that cannot be opened reads as empty, which
// parse_link then reports as a failure.
std::string read_host(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(LinuxShellIdentity, WritesAShellLinkThatReadsBack) {
  testing::TempRoot root;
  // Z: is the host's "/", so the file lands in this test's root whatever the default root.
  const std::string folder = "Z:" + winpath::to_backslashes(root.host_root()) + "\\Programs";
  std::filesystem::create_directories(root.host_root() + "/Programs");
  ShortcutSpec spec;
  spec.path = folder + "\\Corvantix.lnk";
  spec.target = "Z:" + winpath::to_backslashes(root.host_root()) + "\\app\\corvantix.exe";
  spec.working_dir = winpath::parent(spec.target);
  spec.description = "Corvantix - Clean, tune and maintain Windows";
  spec.icon_path = "\\\\?\\Z:\\icons\\icon.ico";
  spec.app_user_model_id = "com.corvantix.app";
  Status written = make_system_shell_identity()->write_shortcut(spec);
  ASSERT_TRUE(written) << written.error();

  const ParsedLink link = parse_link(read_host(root.host_root() + "/Programs/Corvantix.lnk"));
  EXPECT_EQ(link.icon_index, 0);
  EXPECT_EQ(link.show_command, 1u);
  EXPECT_EQ(link.strings, (std::vector<std::string>{spec.description, "..\\app\\corvantix.exe",
                                                    spec.working_dir, spec.icon_path}));
  EXPECT_EQ(link.env_target, spec.target);
  EXPECT_EQ(link.app_id, "com.corvantix.app");
}

TEST(LinuxShellIdentity, ATargetOnAnotherDriveHasNoRelativePath) {
  testing::TempRoot root;
  std::filesystem::create_directories(root.host_root() + "/Programs");
  ShortcutSpec spec;
  spec.path = "Z:" + winpath::to_backslashes(root.host_root()) + "\\Programs\\Corvantix.lnk";
  // The target is not created in either shortcut test, so writing must not depend on its
  // existence.
  spec.target = "C:\\Program Files\\Corvantix\\corvantix.exe";
  spec.working_dir = "C:\\Program Files\\Corvantix";
  spec.description = "d";
  spec.icon_path = spec.target;
  spec.app_user_model_id = "com.corvantix.app";
  ASSERT_TRUE(make_system_shell_identity()->write_shortcut(spec));
  const ParsedLink link = parse_link(read_host(root.host_root() + "/Programs/Corvantix.lnk"));
  // Bit 0x8 announces a relative path, and none leads from Z: to C:. The absolute target in
  // env_target is then what names the file.
  EXPECT_EQ(link.flags & 0x8, 0u);
  EXPECT_EQ(link.strings, (std::vector<std::string>{"d", spec.working_dir, spec.icon_path}));
  EXPECT_EQ(link.env_target, spec.target);
  EXPECT_EQ(link.app_id, "com.corvantix.app");
}

TEST(LinuxShellIdentity, TheExecutableIsThisTestBinary) {
  auto exe = make_system_shell_identity()->current_executable();
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(winpath::file_name(*exe), "corvantix_tests");
  EXPECT_TRUE(winpath::is_absolute(*exe)) << *exe;
}

}  // namespace
}  // namespace corvantix::platform
