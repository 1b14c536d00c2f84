// Recycle Bin stand-in: the item's drive keeps "$Recycle.Bin\<user id>" as Windows
// does. A recycled item is renamed there to "$R" + six random characters (its
// extension kept), and "$I" + the same name holds its index record, one JSON object:
//   {"originalPath":"C:\\...","size":123,"deletedAt":"2026-01-02T03:04:05.5Z"}
// so an item can be found and put back by hand. Drive Z: is the host's "/", which keeps
// no Recycle Bin of the stand-in.
#include "platform/recycle_bin.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "core/winpath.h"
#include "wire/time_text.h"
#include "wire/writer.h"

namespace corvantix::platform {

namespace {

bool is_drive_path(std::string_view path) {
  return path.size() >= 3 && path[1] == ':' && winpath::is_separator(path[2]) &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

char upper(char letter) { return letter >= 'a' ? static_cast<char>(letter - 'a' + 'A') : letter; }

// Bytes of a folder tree: its files, links not followed (as the Recycle Bin counts).
std::uint64_t tree_size(const FileSystem& fs, const std::string& folder) {
  auto entries = fs.list_dir(folder);
  if (!entries) return 0;
  std::uint64_t total = 0;
  for (const auto& entry : *entries) {
    if (entry.info.is_dir && !entry.info.is_symlink) {
      total += tree_size(fs, winpath::join(folder, entry.name));
    } else {
      total += entry.info.size;
    }
  }
  return total;
}

class StandInRecycleBin final : public RecycleBin {
 public:
  explicit StandInRecycleBin(const Context& ctx) : ctx_(ctx) {}

  Status recycle(const std::string& path) const override {
    if (!is_drive_path(path)) return make_error("no Recycle Bin for " + path);
    const char drive = upper(path[0]);
    if (drive == 'Z') return make_error("drive Z: has no Recycle Bin");
    const FileSystem& fs = *ctx_.fs;
    auto info = fs.lstat(path);
    if (!info) return make_error("cannot read " + path + ": " + info.error());

    const std::string bin = std::string{drive, ':', '\\'} + "$Recycle.Bin\\" +
                            std::to_string(static_cast<unsigned long>(::getuid()));
    if (Status made = fs.create_directories(bin); !made) {
      return make_error("cannot create " + bin + ": " + made.error());
    }
    const std::string extension = info->is_dir ? std::string() : winpath::extension(path);
    std::string name = free_name(bin, extension);
    if (name.empty()) return make_error("no free name in " + bin);
    const std::string item = winpath::join(bin, "$R" + name);
    const std::string index = winpath::join(bin, "$I" + name);

    const std::uint64_t size = info->is_dir && !info->is_symlink ? tree_size(fs, path) : info->size;
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(ctx_.clock->now());
    const std::string record = "{\"originalPath\":" + wire::quote(path) +
                               ",\"size\":" + std::to_string(size) +
                               ",\"deletedAt\":" + wire::quote(wire::format_time_z(now)) + "}\n";
    // The record first: an item moved without one could not be told apart.
    if (Status written = fs.write_file(index, record); !written) {
      return make_error("cannot write " + index + ": " + written.error());
    }
    if (Status moved = fs.rename(path, item); !moved) {
      (void)fs.remove_file(index);
      return make_error("cannot move " + path + " to the Recycle Bin: " + moved.error());
    }
    return Status::success();
  }

 private:
  // Six characters of A-Z and 0-9 that neither an item nor a record uses yet.
  std::string free_name(const std::string& bin, const std::string& extension) const {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::uint8_t bytes[6];
      ctx_.random->fill(bytes, sizeof bytes);
      std::string name;
      for (std::uint8_t b : bytes) name.push_back(kAlphabet[b % 36]);
      if (!extension.empty()) name += "." + extension;
      if (!ctx_.fs->lstat(winpath::join(bin, "$R" + name)) &&
          !ctx_.fs->lstat(winpath::join(bin, "$I" + name))) {
        return name;
      }
    }
    return {};
  }

  const Context& ctx_;
};

}  // namespace

std::unique_ptr<RecycleBin> make_recycle_bin(const Context& ctx) {
  return std::make_unique<StandInRecycleBin>(ctx);
}

}  // namespace corvantix::platform
