// The stand-in's shortcut is a Shell Link file that a reader of the format accepts:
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
#include "platform/shell_identity.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

// Just enough of a Shell Link reader for what the stand-in writes.
struct ParsedLink {
  std::uint32_t flags = 0;
  std::int32_t icon_index = -1;
  std::uint32_t show_command = 0;
  std::vector<std::string> strings;  // in file order
  std::optional<std::string> env_target;
  std::optional<std::string> app_id;
};

class Reader {
 public:
  explicit Reader(const std::string& data) : d_(data) {}
  bool ok(std::size_t n) const { return pos_ + n <= d_.size(); }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(d_.at(pos_ + i))) << (8 * i);
    pos_ += 4;
    return v;
  }
  std::uint16_t u16() {
    std::uint16_t v = std::uint16_t(std::uint8_t(d_.at(pos_)) | std::uint8_t(d_.at(pos_ + 1)) << 8);
    pos_ += 2;
    return v;
  }
  std::string bytes(std::size_t n) {
    std::string out = d_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  std::string utf16(std::size_t chars) {
    std::u16string s;
    for (std::size_t i = 0; i < chars; ++i) s.push_back(u16());
    return utf16_to_utf8(s);
  }
  std::size_t pos() const { return pos_; }
  void seek(std::size_t p) { pos_ = p; }

 private:
  const std::string& d_;
  std::size_t pos_ = 0;
};

const std::string kLinkClsid("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46",
                             16);
const std::string kAppModelFormat(
    "\x55\x28\x4C\x9F\x79\x9F\x39\x4B\xA8\xD0\xE1\xD4\x2D\xE1\xD5\xF3", 16);

ParsedLink parse_link(const std::string& data) {
  ParsedLink link;
  Reader r(data);
  EXPECT_EQ(r.u32(), 0x4Cu);
  EXPECT_EQ(r.bytes(16), kLinkClsid);
  link.flags = r.u32();
  r.seek(0x38);
  link.icon_index = static_cast<std::int32_t>(r.u32());
  link.show_command = r.u32();
  r.seek(0x4C);
  EXPECT_EQ(link.flags & 0x3, 0u) << "no id list and no link info are written";
  for (std::uint32_t bit : {0x4u, 0x8u, 0x10u, 0x20u, 0x40u}) {
    if (link.flags & bit) link.strings.push_back(r.utf16(r.u16()));
  }
  while (r.ok(4)) {
    const std::size_t start = r.pos();
    const std::uint32_t size = r.u32();
    if (size < 4) break;  // terminal block
    const std::uint32_t signature = r.u32();
    if (signature == 0xA0000001) {
      r.seek(start + 8 + 260);
      std::string target = r.utf16(260);
      link.env_target = target.substr(0, target.find('\0'));
    } else if (signature == 0xA0000009) {
      for (std::uint32_t storage = r.u32(); storage != 0; storage = r.u32()) {
        const std::size_t storage_start = r.pos() - 4;
        EXPECT_EQ(r.u32(), 0x53505331u);
        const bool app_model = r.bytes(16) == kAppModelFormat;
        for (std::uint32_t value = r.u32(); value != 0; value = r.u32()) {
          const std::size_t value_start = r.pos() - 4;
          const std::uint32_t id = r.u32();
          r.bytes(1);
          const std::uint16_t type = r.u16();
          r.u16();
          if (app_model && id == 5 && type == 0x1F) {
            std::string text = r.utf16(r.u32());
            link.app_id = text.substr(0, text.find('\0'));
          }
          r.seek(value_start + value);
        }
        r.seek(storage_start + storage);
      }
    }
    r.seek(start + size);
  }
  return link;
}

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
  spec.target = "C:\\Program Files\\Corvantix\\corvantix.exe";
  spec.working_dir = "C:\\Program Files\\Corvantix";
  spec.description = "d";
  spec.icon_path = spec.target;
  spec.app_user_model_id = "com.corvantix.app";
  ASSERT_TRUE(make_system_shell_identity()->write_shortcut(spec));
  const ParsedLink link = parse_link(read_host(root.host_root() + "/Programs/Corvantix.lnk"));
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
