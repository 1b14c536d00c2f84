// Shell identity stand-in. The shortcut is a real Shell Link file: the header, the
// description, a relative path (when the target is on the link's drive), the working
// folder and the icon as strings, the absolute target in an environment-variable block,
// and the identifier in a property store block (PKEY_AppUserModel_ID as VT_LPWSTR).
#include "platform/shell_identity.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/os_error.h"
#include "platform/linux/standin.h"

namespace corvantix::platform {

namespace {

class Bytes {
 public:
  void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u16(std::uint32_t v) {
    u8(static_cast<std::uint8_t>(v & 0xFF));
    u8(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void raw(const std::uint8_t* data, std::size_t n) {
    out_.append(reinterpret_cast<const char*>(data), n);
  }
  void utf16(const std::u16string& s) {
    for (char16_t c : s) u16(c);
  }
  void zeros(std::size_t n) { out_.append(n, '\0'); }
  std::size_t size() const { return out_.size(); }
  void patch_u32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

constexpr std::uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, the format of PKEY_AppUserModel_ID.
constexpr std::uint8_t kAppModelFormat[16] = {0x55, 0x28, 0x4C, 0x9F, 0x79, 0x9F, 0x39, 0x4B,
                                              0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3};
constexpr std::uint32_t kHasName = 0x4, kHasRelativePath = 0x8, kHasWorkingDir = 0x10,
                        kHasIconLocation = 0x40, kIsUnicode = 0x80, kHasExpString = 0x200;

// "..\..\x\y.exe" from the link's folder to the target; empty across drives.
std::string relative_path(const std::string& from_dir, const std::string& target) {
  const auto from = winpath::components(from_dir), to = winpath::components(target);
  if (from.empty() || to.empty() || !eq_ignore_ascii_case(from[0], to[0])) return {};
  std::size_t common = 0;
  while (common < from.size() && common + 1 < to.size() &&
         eq_ignore_ascii_case(from[common], to[common])) {
    ++common;
  }
  std::string out = common == from.size() ? "." : "";
  for (std::size_t i = common; i < from.size(); ++i) out += out.empty() ? ".." : "\\..";
  for (std::size_t i = common; i < to.size(); ++i) out += "\\" + to[i];
  return out;
}

Result<std::string> encode_shell_link(const ShortcutSpec& spec) {
  const std::u16string target = utf8_to_utf16(spec.target);
  const std::string relative = relative_path(winpath::parent(spec.path), spec.target);
  std::uint32_t flags = kHasName | kHasWorkingDir | kHasIconLocation | kIsUnicode;
  if (!relative.empty()) flags |= kHasRelativePath;
  if (target.size() < 260) flags |= kHasExpString;

  Bytes b;
  b.u32(0x4C);
  b.raw(kLinkClsid, 16);
  b.u32(flags);
  b.u32(0);     // file attributes
  b.zeros(24);  // creation, access and write times
  b.u32(0);     // file size
  b.u32(static_cast<std::uint32_t>(spec.icon_index));
  b.u32(1);     // SW_SHOWNORMAL, the value of "no show command"
  b.zeros(12);  // hot key, reserved

  std::vector<std::string> strings = {spec.description};
  if (!relative.empty()) strings.push_back(relative);
  strings.push_back(spec.working_dir);
  strings.push_back(spec.icon_path);
  for (const auto& text : strings) {
    const std::u16string s = utf8_to_utf16(text);
    if (s.size() > 0xFFFF) return make_error("shortcut text too long");
    b.u16(static_cast<std::uint16_t>(s.size()));
    b.utf16(s);
  }

  if (flags & kHasExpString) {
    b.u32(0x314);
    b.u32(0xA0000001);
    for (char16_t c : target) b.u8(static_cast<std::uint8_t>(c < 0x80 ? c : u'?'));
    b.zeros(260 - target.size());
    b.utf16(target);
    b.zeros(520 - 2 * target.size());
  }

  // Property store block: one storage of the AppUserModel format with value 5.
  const std::u16string id = utf8_to_utf16(spec.app_user_model_id);
  const std::size_t block = b.size();
  b.u32(0);  // block size, patched below
  b.u32(0xA0000009);
  const std::size_t storage = b.size();
  b.u32(0);  // storage size, patched below
  b.u32(0x53505331);
  b.raw(kAppModelFormat, 16);
  const std::size_t value = b.size();
  b.u32(0);  // value size, patched below
  b.u32(5);
  b.u8(0);
  b.u16(0x001F);  // VT_LPWSTR
  b.u16(0);
  b.u32(static_cast<std::uint32_t>(id.size() + 1));
  b.utf16(id);
  b.u16(0);
  while ((b.size() - value) % 4 != 0) b.u8(0);
  b.patch_u32(value, static_cast<std::uint32_t>(b.size() - value));
  b.u32(0);  // end of the values
  b.patch_u32(storage, static_cast<std::uint32_t>(b.size() - storage));
  b.u32(0);  // end of the storages
  b.patch_u32(block, static_cast<std::uint32_t>(b.size() - block));

  b.u32(0);  // terminal block
  return b.take();
}

class StandinShellIdentity final : public ShellIdentity {
 public:
  explicit StandinShellIdentity(std::string root)
      : root_(root), fs_(linux_standin::make_file_system(std::move(root))) {}

  Result<std::string> current_executable() const override {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n < 0) return linux_standin::last_os_error();
    if (static_cast<std::size_t>(n) >= sizeof buf) return linux_standin::os_error(ENAMETOOLONG);
    return linux_standin::from_host(root_, std::string(buf, static_cast<std::size_t>(n)));
  }

  // Linux has no per-process identifier that anything reads; accepting it keeps the
  // start quiet, as on Windows.
  std::uint32_t set_process_app_id(const std::string&) const override { return 0; }

  Status write_shortcut(const ShortcutSpec& spec) const override {
    auto bytes = encode_shell_link(spec);
    if (!bytes) return make_error(bytes.error());
    if (Status s = fs_->write_file(spec.path, *bytes); !s) {
      return make_error("IPersistFile::Save: " + s.error());
    }
    return Status::success();
  }

 private:
  std::string root_;
  std::unique_ptr<FileSystem> fs_;
};

}  // namespace

std::unique_ptr<ShellIdentity> make_system_shell_identity() {
  return std::make_unique<StandinShellIdentity>(linux_standin::default_root());
}

}  // namespace corvantix::platform
