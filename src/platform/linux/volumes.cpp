// Volumes stand-in. The drives are the one-letter folders of the stand-in root (A to Y)
// and Z:, the host's "/". Each is a fixed drive without a label unless the root's
// "drives.txt" says otherwise, one drive per line:
//   N network Team share
//   E cdrom
// (letter, kind as the drive list names it: removable, fixed, network, cdrom, ramdisk or
// unknown, then the rest of the line as the label; "#" starts a comment line). The table
// is read at every call, so a test declares its drives after the context exists.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "core/text.h"
#include "platform/linux/os_error.h"
#include "platform/linux/standin.h"

namespace corvantix::platform {

namespace linux_standin {

namespace {

struct Declared {
  DriveType type = DriveType::fixed;
  std::string label;
};

std::optional<DriveType> type_named(std::string_view kind) {
  static const std::pair<std::string_view, DriveType> kinds[] = {
      {"removable", DriveType::removable}, {"fixed", DriveType::fixed},
      {"network", DriveType::remote},      {"cdrom", DriveType::cdrom},
      {"ramdisk", DriveType::ramdisk},     {"unknown", DriveType::unknown},
  };
  for (const auto& [name, type] : kinds) {
    if (name == kind) return type;
  }
  return std::nullopt;
}

class StandInVolumes final : public Volumes {
 public:
  explicit StandInVolumes(std::string host_root) : root_(std::move(host_root)) {}

  std::uint32_t present_letters() const override {
    std::uint32_t mask = 1u << 25;  // Z:
    for (char letter = 'A'; letter < 'Z'; ++letter) {
      if (folder_exists(letter)) mask |= 1u << (letter - 'A');
    }
    return mask;
  }

  DriveType drive_type(char upper_letter) const override {
    if (!is_drive_letter(upper_letter) || !folder_exists(upper_letter)) {
      return DriveType::no_root_dir;
    }
    return declared(upper_letter).type;
  }

  Result<std::string> volume_label(char upper_letter) const override {
    if (!is_drive_letter(upper_letter) || !folder_exists(upper_letter)) return os_error(ENOENT);
    return declared(upper_letter).label;
  }

  Result<DiskSpace> disk_space(char upper_letter) const override {
    if (!is_drive_letter(upper_letter)) return os_error(ENOENT);
    struct statvfs vfs;
    if (::statvfs(host_folder(upper_letter).c_str(), &vfs) != 0) return last_os_error();
    const std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    return DiskSpace{vfs.f_blocks * unit, vfs.f_bavail * unit, vfs.f_bfree * unit};
  }

 private:
  static bool is_drive_letter(char c) { return c >= 'A' && c <= 'Z'; }

  std::string host_folder(char upper_letter) const {
    return to_host(root_, std::string{upper_letter, ':', '\\'});
  }

  bool folder_exists(char upper_letter) const {
    struct stat st;
    return ::stat(host_folder(upper_letter).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  Declared declared(char upper_letter) const {
    Declared out;
    std::ifstream table(root_ + "/drives.txt");
    std::string line;
    while (std::getline(table, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::istringstream words(line);
      std::string letter;
      std::string kind;
      if (!(words >> letter >> kind) || letter.size() != 1 || letter[0] == '#') continue;
      if (ascii_upper(letter)[0] != upper_letter) continue;
      auto type = type_named(ascii_lower(kind));
      if (!type) continue;
      std::string label;
      std::getline(words, label);
      out = Declared{*type, std::string(trim_ascii(label))};
    }
    return out;
  }

  std::string root_;
};

}  // namespace

std::unique_ptr<Volumes> make_volumes(std::string host_root) {
  return std::make_unique<StandInVolumes>(std::move(host_root));
}

}  // namespace linux_standin

}  // namespace corvantix::platform
