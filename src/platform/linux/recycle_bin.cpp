// Recycle Bin stand-in: the item's drive keeps "$Recycle.Bin\<user id>" as Windows
// does. A recycled item is renamed there to "$R" + six random characters (its
// extension kept), and "$I" + the same name holds its index record, one JSON object:
//   {"originalPath":"C:\\...","size":123,"deletedAt":"2026-01-02T03:04:05.5Z"}
// so an item can be found and put back by hand. Drive Z: is the host's "/", which keeps
// no Recycle Bin of the stand-in.
//
// The new names are made and tested on the host path of the bin folder: through the
// file-system port a name that does not exist yet is looked for in every spelling,
// which lists the whole bin, so each recycle would cost as much as the bin holds.
#include "platform/recycle_bin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "core/winpath.h"
#include "platform/linux/fd.h"
#include "platform/linux/os_error.h"
#include "platform/native_path.h"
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
    const auto* mapped = dynamic_cast<const NativePaths*>(&fs);
    if (mapped == nullptr) return make_error("no Recycle Bin without the stand-in drive");
    auto host_bin = mapped->native_path(bin);
    if (!host_bin) return make_error("cannot resolve " + bin + ": " + host_bin.error());
    auto host_item = mapped->native_path(path);
    if (!host_item) return make_error("cannot resolve " + path + ": " + host_item.error());
    const std::string extension = info->is_dir ? std::string() : winpath::extension(path);

    const std::uint64_t size = info->is_dir && !info->is_symlink ? tree_size(fs, path) : info->size;
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(ctx_.clock->now());
    const std::string record = "{\"originalPath\":" + wire::quote(path) +
                               ",\"size\":" + std::to_string(size) +
                               ",\"deletedAt\":" + wire::quote(wire::format_time_z(now)) + "}\n";
    // The record first: an item moved without one could not be told apart. It is made
    // new, so two recycles that drew the same name cannot share it.
    std::string name, host_index;
    for (int attempt = 0; attempt < 100 && name.empty(); ++attempt) {
      std::string drawn = random_name(extension);
      if (host_exists(*host_bin + "/$R" + drawn)) continue;
      const std::string candidate = *host_bin + "/$I" + drawn;
      const int failed = write_new_file(candidate, record);
      if (failed == EEXIST) continue;
      if (failed != 0) {
        return make_error("cannot write " + winpath::join(bin, "$I" + drawn) + ": " +
                          linux_standin::os_error(failed).message);
      }
      name = std::move(drawn);
      host_index = candidate;
    }
    if (name.empty()) return make_error("no free name in " + bin);
    if (::rename(host_item->c_str(), (*host_bin + "/$R" + name).c_str()) != 0) {
      const Error moved = linux_standin::last_os_error();
      (void)::unlink(host_index.c_str());
      return make_error("cannot move " + path + " to the Recycle Bin: " + moved.message);
    }
    return Status::success();
  }

 private:
  // Six characters of A-Z and 0-9, then the extension.
  std::string random_name(const std::string& extension) const {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint8_t bytes[6];
    ctx_.random->fill(bytes, sizeof bytes);
    std::string name;
    for (std::uint8_t b : bytes) name.push_back(kAlphabet[b % 36]);
    if (!extension.empty()) name += "." + extension;
    return name;
  }

  static bool host_exists(const std::string& host_path) {
    struct stat st;
    return ::lstat(host_path.c_str(), &st) == 0;
  }

  // Creates the file, failing when any entry of that name exists: 0, or the errno of
  // the step that failed (a file left part-written is removed).
  static int write_new_file(const std::string& host_path, std::string_view data) {
    linux_standin::Fd fd(::open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid()) return errno;
    int failed = 0;
    while (!data.empty() && failed == 0) {
      const ssize_t n = ::write(fd.get(), data.data(), data.size());
      if (n < 0) {
        if (errno != EINTR) failed = errno;
        continue;
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    if (fd.close() != 0 && failed == 0) failed = errno;
    if (failed != 0) (void)::unlink(host_path.c_str());
    return failed;
  }

  const Context& ctx_;
};

}  // namespace

std::unique_ptr<RecycleBin> make_recycle_bin(const Context& ctx) {
  return std::make_unique<StandInRecycleBin>(ctx);
}

}  // namespace corvantix::platform
