/*
 * Finds virtual disk files by probing fixed places: the package folders and Docker's wsl folder
 * under LOCALAPPDATA, then two Hyper-V folders. Candidate paths are built from folder names
 * without checking that the file exists, and Found::add drops the ones that are not non-empty
 * files. The process list is asked once for WSL and once for Docker, so the images of one kind
 * share the same running flag and note. A missing variable or unreadable folder just yields fewer
 * candidates.
 */
#include "disk/disk_images.h"

#include <algorithm>
#include <utility>

#include "core/text.h"
#include "core/unicode_case.h"
#include "core/winpath.h"
#include "wire/time_text.h"

namespace corvantix::disk {

namespace {

constexpr std::string_view kWslNote = "WSL is running. Compaction will run `wsl --shutdown` first.";
constexpr std::string_view kDockerNote = "Quit Docker Desktop before compacting.";

// The length of a file worth listing: metadata readable (links followed), a file, not
// empty.
std::optional<std::uint64_t> listed_size(const platform::FileSystem& fs, const std::string& path) {
  auto info = fs.stat(path);
  if (!info || info->is_dir || info->size == 0) return std::nullopt;
  return info->size;
}

// Reads the metadata a second time, after listed_size; if the file has gone in between, the image
// stays listed without a time.
std::optional<std::string> modified_text(const platform::FileSystem& fs, const std::string& path) {
  auto info = fs.stat(path);
  if (!info) return std::nullopt;
  return wire::format_time_offset(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(info->modified));
}

// The names of the sub-folders (links followed) of a folder whose metadata reads.
std::vector<std::string> sub_folders(const platform::FileSystem& fs, const std::string& folder) {
  std::vector<std::string> out;
  if (!fs.stat(folder)) return out;
  auto entries = fs.list_dir(folder);
  if (!entries) return out;
  for (const auto& entry : *entries) {
    // Asked by path so that a link is judged by its target: a linked folder is kept, a broken link
    // is skipped.
    auto info = fs.stat(winpath::join(folder, entry.name));
    if (info && info->is_dir) out.push_back(entry.name);
  }
  return out;
}

// Gathers the images in the order they are found. It holds only a reference to the file system, so
// it must not outlive the context, and it is built as an aggregate, so the member order matters.
struct Found {
  std::vector<DiskImage> images;
  const platform::FileSystem& fs;

  void add(std::string path, std::string display, std::string kind,
           std::optional<std::string> package, bool running, std::string_view note) {
    auto size = listed_size(fs, path);
    if (!size) return;
    DiskImage image;
    // Copied, not moved: modified_text still needs the path, which is moved into the image only at
    // the end.
    image.id = path;
    image.display_name = std::move(display);
    image.kind = std::move(kind);
    image.package = std::move(package);
    image.size_bytes = *size;
    image.last_modified = modified_text(fs, path);
    image.running = running;
    if (running && !note.empty()) image.note = std::string(note);
    image.path = std::move(path);
    images.push_back(std::move(image));
  }
};

// Compares the whole extension ignoring case: "Disk.VHDX" passes, "Disk.avhdx" does not.
bool is_disk_extension(std::string_view name) {
  const std::string ext = ascii_lower(winpath::extension(name));
  return ext == "vhd" || ext == "vhdx";
}

// The folder's entries and those of its direct sub-folders (links not entered), each
// folder's contents right after the folder itself.
void walk_hyper_v(Found& found, const std::string& folder) {
  const platform::FileSystem& fs = found.fs;
  if (!fs.stat(folder)) return;
  auto consider = [&](const std::string& path, std::string_view name) {
    if (!is_disk_extension(name)) return;
    found.add(path, "Hyper-V - " + std::string(name), "Hyper-V", std::nullopt, false, {});
  };
  auto top = fs.list_dir(folder);
  if (!top) return;
  for (const auto& entry : *top) {
    const std::string path = winpath::join(folder, entry.name);
    // A link to a folder is not entered but judged by its name like a file; even when named
    // "x.vhdx" it is dropped by add, which sees a folder behind it.
    if (entry.info.is_dir && !entry.info.is_symlink) {
      auto inner = fs.list_dir(path);
      if (!inner) continue;
      for (const auto& child : *inner) {
        // The walk stops one level down: "VM\a.vhdx" is considered, "VM\old\b.vhdx" is not.
        if (child.info.is_dir && !child.info.is_symlink) continue;
        consider(winpath::join(path, child.name), child.name);
      }
      continue;
    }
    consider(path, entry.name);
  }
}

}  // namespace

bool is_image_running(const platform::Context& ctx, std::string_view image_name) {
  platform::ProcessSpec spec;
  spec.program = ctx.processes->system_program("tasklist.exe");
  // The filter is one argument, so a name with a space such as "Docker Desktop.exe" stays whole.
  spec.args = {"/FI", "IMAGENAME eq " + std::string(image_name), "/NH"};
  auto output = ctx.processes->run(spec);
  if (!output) return false;
  // The answer is taken from the text and not from the exit code: the name appears in the output
  // when a process matched the filter.
  return unicode_lower(utf8_lossy(output->out)).find(unicode_lower(image_name)) !=
         std::string::npos;
}

std::vector<DiskImage> discover_disk_images(const platform::Context& ctx) {
  Found found{{}, *ctx.fs};
  const std::optional<std::string> local = ctx.env->get("LOCALAPPDATA");

  const bool wsl_running = is_image_running(ctx, "wsl.exe");
  if (local) {
    const std::string packages = winpath::join(*local, "Packages");
    for (const std::string& name : sub_folders(*ctx.fs, packages)) {
      // Cuts the name at its first underscore, so "Distro_ab12" shows as "WSL - Distro"; without
      // an underscore find gives npos and the whole name stays.
      const std::string display = "WSL - " + name.substr(0, name.find('_'));
      for (std::string_view file : {"ext4.vhdx", "vm.vhdx"}) {
        found.add(winpath::join_all(packages, name, "LocalState", file), display, "WSL", name,
                  wsl_running, kWslNote);
      }
    }
  }

  const bool docker_running = is_image_running(ctx, "Docker Desktop.exe");
  if (local) {
    const std::string wsl = winpath::join_all(*local, "Docker", "wsl");
    for (const std::string& name : sub_folders(*ctx.fs, wsl)) {
      for (std::string_view file : {"ext4.vhdx", "data.vhdx"}) {
        // The file name is part of the display name because one folder can hold both files.
        found.add(winpath::join_all(wsl, name, file),
                  "Docker - " + name + " (" + std::string(file) + ")", "Docker", "Docker/" + name,
                  docker_running, kDockerNote);
      }
    }
  }

  if (auto profile = ctx.env->get("USERPROFILE")) {
    walk_hyper_v(found, winpath::join_all(*profile, "Documents", "Hyper-V", "Virtual Hard Disks"));
  }
  walk_hyper_v(found, std::string(kPublicHyperVFolder));

  std::stable_sort(
      found.images.begin(), found.images.end(),
      [](const DiskImage& a, const DiskImage& b) { return a.size_bytes > b.size_bytes; });
  // A member is not moved implicitly on return; without the move the whole list would be copied.
  return std::move(found.images);
}

}  // namespace corvantix::disk
