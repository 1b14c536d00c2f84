#pragma once
// Trees the disk tool tests plant in a TempRoot, written as rows: "A/B/" is a folder,
// "A/x=10" a file of ten bytes; "/" separates names. And the file-system decorators
// that fail or watch the listing of one folder.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"

namespace corvantix::testing {

inline std::string windows_relative(std::string relative) {
  for (char& c : relative) c = c == '/' ? '\\' : c;
  return relative;
}

// Plants every row below `base` (a Windows path inside the root).
inline void plant_tree(TempRoot& root, const std::string& base,
                       const std::vector<std::string>& rows) {
  platform::FileSystem& fs = *root.ctx().fs;
  ASSERT_TRUE(fs.create_directories(base));
  for (const std::string& row : rows) {
    if (row.ends_with('/')) {
      const std::string path = winpath::join(base, windows_relative(row));
      ASSERT_TRUE(fs.create_directories(path)) << path;
      continue;
    }
    const std::size_t eq = row.rfind('=');
    ASSERT_NE(eq, std::string::npos) << row;
    const std::string path = winpath::join(base, windows_relative(row.substr(0, eq)));
    ASSERT_TRUE(fs.create_directories(winpath::parent(path))) << path;
    ASSERT_TRUE(fs.write_file(path, std::string(std::stoul(row.substr(eq + 1)), 'x'))) << path;
  }
}

// A folder link at `link` to `target` (Windows paths); false where links cannot be made
// (Wine), with the reason in `why`.
inline bool make_folder_link(TempRoot& root, const std::string& target, const std::string& link,
                             std::string& why) {
  std::error_code ec;
  std::filesystem::create_directory_symlink(host_path(root, target), host_path(root, link), ec);
  if (ec) why = "this file system cannot make a folder link: " + ec.message();
  return !ec;
}

// Calls `hook` before each listing of `folder` and fails the listing when `fail` is set.
class ListingWatch final : public ForwardingFileSystem {
 public:
  ListingWatch(std::unique_ptr<platform::FileSystem> inner, std::string folder,
               std::function<void()> hook, bool fail)
      : ForwardingFileSystem(std::move(inner)),
        folder_(std::move(folder)),
        hook_(std::move(hook)),
        fail_(fail) {}

  Result<std::vector<platform::DirEntry>> list_dir(const std::string& p) const override {
    if (!winpath::same_path(p, folder_)) return inner().list_dir(p);
    if (hook_) hook_();
    if (fail_) return make_error("Access is denied. (os error 5)");
    return inner().list_dir(p);
  }

 private:
  std::string folder_;
  std::function<void()> hook_;
  bool fail_;
};

// Puts a ListingWatch in front of the root's file system (which the root still uses to
// clean up) and returns it.
inline const platform::FileSystem& watch_listing(TempRoot& root, std::string folder,
                                                 std::function<void()> hook, bool fail) {
  root.ctx().fs = std::make_unique<ListingWatch>(std::move(root.ctx().fs), std::move(folder),
                                                 std::move(hook), fail);
  return *root.ctx().fs;
}

}  // namespace corvantix::testing
