// The folder-scope check over a scripted file system, for what a test machine cannot
// make: shares, a mapped drive, a junction into the system folder, reparse tags and an
// unreadable final path. The stand-in drive with real folders and links is
// tests/platform/linux/forensic_scope_standin_test.cpp.
#include "forensics/path_safety.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

// What the system would say of a path: its canonical form (the final path without its
// prefix), its own attributes and whether its reparse tag is a name surrogate.
struct Scripted {
  std::string canonical;
  std::uint32_t attributes = platform::kAttributeDirectory;
  bool name_surrogate = false;
  std::string error = {};  // set: asking for the canonical form fails with it
};

class ScriptedFileSystem final : public testing::ForwardingFileSystem {
 public:
  ScriptedFileSystem(std::unique_ptr<platform::FileSystem> inner,
                     std::map<std::string, Scripted> by_path)
      : ForwardingFileSystem(std::move(inner)), by_path_(std::move(by_path)) {}

  bool exists(const std::string& p) const override { return find(p) != nullptr; }
  Result<std::string> canonical(const std::string& p) const override {
    if (const Scripted* s = find(p)) {
      if (!s->error.empty()) return make_error(s->error);
      return s->canonical;
    }
    return make_error("The system cannot find the file specified. (os error 2)");
  }
  Result<platform::FileInfo> stat(const std::string& p) const override { return info(p); }
  Result<platform::FileInfo> lstat(const std::string& p) const override { return info(p); }

 private:
  // A final path ("\\?\" and the canonical form) is described by the entry it ends in.
  const Scripted* find(const std::string& p) const {
    if (auto it = by_path_.find(p); it != by_path_.end()) return &it->second;
    for (const auto& [path, s] : by_path_) {
      if (s.error.empty() && final_folder_path(*this, path).value_or("") == p) return &s;
    }
    return nullptr;
  }
  Result<platform::FileInfo> info(const std::string& p) const {
    const Scripted* s = find(p);
    if (s == nullptr) return make_error("The system cannot find the file specified. (os error 2)");
    platform::FileInfo i;
    i.attributes = s->attributes;
    i.is_dir = (s->attributes & platform::kAttributeDirectory) != 0;
    i.is_symlink = s->name_surrogate;
    return i;
  }
  std::map<std::string, Scripted> by_path_;
};

constexpr std::uint32_t kDirReparse =
    platform::kAttributeDirectory | platform::kAttributeReparsePoint;

TEST(PathScope, RefusesWhatOnlyARealWindowsMachineHas) {
  testing::TempRoot root;
  root.ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"SystemRoot", "C:\\Windows"},
                                         {"ProgramFiles", "C:\\Program Files"},
                                         {"ProgramData", "C:\\ProgramData"},
                                         {"USERPROFILE", "C:\\Users\\ann"}});
  root.ctx().fs = std::make_unique<ScriptedFileSystem>(
      std::move(root.ctx().fs),
      std::map<std::string, Scripted>{
          {"\\\\server\\share\\folder", {"\\\\server\\share\\folder"}},
          {"M:\\Reports", {"\\\\nas\\data\\Reports"}},
          {"C:\\Users\\ann\\Junction", {"C:\\Windows\\System32"}},
          {"c:/", {"C:\\"}},
          {"C:\\Users\\ann\\Mounted", {"C:\\Users\\ann\\Mounted", kDirReparse, true}},
          {"C:\\Users\\ann\\OneDrive", {"C:\\Users\\ann\\OneDrive", kDirReparse, false}},
          {"C:\\Users\\ann\\Locked", {"", 0, false, "Access is denied. (os error 5)"}},
      });
  struct Row {
    const char* label;
    std::string path;
    std::string refusal;  // empty: passes with `answer`
    std::string answer = {};
  };
  const std::vector<Row> rows = {
      {"a share", "\\\\server\\share\\folder", "UNC paths are not allowed for forensic walks"},
      {"a mapped drive resolves to its share", "M:\\Reports",
       "UNC paths are not allowed for forensic walks"},
      {"a junction is judged by its target", "C:\\Users\\ann\\Junction",
       "system root and its subdirectories are not allowed: C:\\Windows\\System32"},
      {"c:/ is the drive root", "c:/", "drive root (C:\\) is too broad; choose a subdirectory"},
      {"a name-surrogate reparse point at the end", "C:\\Users\\ann\\Mounted",
       "path is a reparse point or symlink: C:\\Users\\ann\\Mounted"},
      {"a cloud folder's reparse point passes", "C:\\Users\\ann\\OneDrive", "",
       "\\\\?\\C:\\Users\\ann\\OneDrive"},
      {"a path that exists but cannot be opened", "C:\\Users\\ann\\Locked",
       "could not canonicalize path: C:\\Users\\ann\\Locked: Access is denied. (os error 5)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const PathScopeResult got = check_path_scope(root.ctx(), row.path);
    if (row.refusal.empty()) {
      ASSERT_TRUE(got) << got.error().display();
      EXPECT_EQ(got.path(), row.answer);
    } else {
      ASSERT_FALSE(got) << got.path();
      EXPECT_EQ(got.error().display(), row.refusal);
    }
  }
}

TEST(PathScope, ReadsTheEnvironmentAtEveryCall) {
  testing::TempRoot root;
  auto env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"windir", "C:\\WINNT"}});
  testing::ExactEnvironment& vars = *env;
  root.ctx().env = std::move(env);
  root.ctx().fs = std::make_unique<ScriptedFileSystem>(
      std::move(root.ctx().fs),
      std::map<std::string, Scripted>{{"C:\\WINNT\\Temp", {"C:\\WINNT\\Temp"}},
                                      {"C:\\Data", {"C:\\Data"}}});
  // windir stands in for an unset SystemRoot; no USERPROFILE passes the profile test.
  EXPECT_EQ(check_path_scope(root.ctx(), "C:\\WINNT\\Temp").error().display(),
            "system root and its subdirectories are not allowed: C:\\WINNT\\Temp");
  EXPECT_TRUE(check_path_scope(root.ctx(), "C:\\Data"));
  // An empty SystemRoot is set: windir is not consulted, and nothing is the system's.
  vars.set("SystemRoot", "");
  EXPECT_TRUE(check_path_scope(root.ctx(), "C:\\WINNT\\Temp"));
  vars.set("USERPROFILE", "C:\\Users\\ann\\");
  EXPECT_EQ(check_path_scope(root.ctx(), "C:\\Data").error().display(),
            "path is not within the user profile: C:\\Data");
  vars.set("ProgramFiles(x86)", "c:\\data");
  EXPECT_EQ(check_path_scope(root.ctx(), "C:\\Data").error().display(),
            "Program Files / ProgramData are not allowed: C:\\Data");
}

TEST(PathScope, RefusesBadTextsBeforeTouchingTheDisk) {
  testing::TempRoot root;
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", "path is empty"},
      {std::string(32769, 'a'), "path too long: 32769 bytes (max 32768)"},
      {std::string("C:\\Users\\ann\0x", 15), "path contains NUL byte"},
  };
  for (const auto& [path, refusal] : rows) {
    EXPECT_EQ(check_path_scope(root.ctx(), path).error().display(), refusal);
  }
  // 32768 bytes is not too long: it goes on to the disk (what the disk says of such a
  // name differs between systems).
  const PathScopeResult longest = check_path_scope(root.ctx(), std::string(32768, 'a'));
  EXPECT_TRUE(longest.ok() || longest.error().kind != PathScopeError::Kind::too_long);
}

// Records every path the check asks the disk about.
class TouchedPaths final : public testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  bool exists(const std::string& p) const override { return touch(p), inner().exists(p); }
  Result<std::string> canonical(const std::string& p) const override {
    return touch(p), inner().canonical(p);
  }
  Result<platform::FileInfo> stat(const std::string& p) const override {
    return touch(p), inner().stat(p);
  }
  Result<platform::FileInfo> lstat(const std::string& p) const override {
    return touch(p), inner().lstat(p);
  }
  std::vector<std::string> touched() const {
    std::lock_guard lock(mutex_);
    return touched_;
  }

 private:
  void touch(const std::string& p) const {
    std::lock_guard lock(mutex_);
    touched_.push_back(p);
  }
  mutable std::mutex mutex_;
  mutable std::vector<std::string> touched_;
};

TEST(PathScope, RefusesAShareOrDeviceTextBeforeOpeningIt) {
  for (const char* share :
       {"\\\\server\\share\\folder", "//server/share/folder", "\\/server\\share",
        "\\\\?\\UNC\\server\\share\\folder", "\\\\.\\pipe\\x", "\\\\?\\Volume{0}\\x", "\\\\?\\"}) {
    testing::TempRoot root;
    auto fs = std::make_unique<TouchedPaths>(std::move(root.ctx().fs));
    const TouchedPaths& touched = *fs;
    root.ctx().fs = std::move(fs);
    EXPECT_EQ(check_path_scope(root.ctx(), share).error().display(),
              "UNC paths are not allowed for forensic walks")
        << share;
    EXPECT_TRUE(touched.touched().empty()) << share;
  }
  // The extended and device forms of a drive path go on to the disk.
  for (const char* drive : {"\\\\?\\C:\\Users\\nobody", "\\\\.\\C:\\Users\\nobody"}) {
    testing::TempRoot root;
    auto fs = std::make_unique<TouchedPaths>(std::move(root.ctx().fs));
    const TouchedPaths& touched = *fs;
    root.ctx().fs = std::move(fs);
    (void)check_path_scope(root.ctx(), drive);
    EXPECT_FALSE(touched.touched().empty()) << drive;
  }
}

TEST(PathScope, WalkEntriesThatAreLinksOrReparsePoints) {
  struct Row {
    const char* label;
    platform::FileInfo info;
    bool skipped;
  };
  platform::FileInfo link;
  link.is_symlink = true;
  platform::FileInfo cloud;
  cloud.attributes = platform::kAttributeReparsePoint;
  platform::FileInfo plain_dir;
  plain_dir.is_dir = true;
  plain_dir.attributes = platform::kAttributeDirectory;
  const std::vector<Row> rows = {{"a symbolic link or junction", link, true},
                                 {"any other reparse point", cloud, true},
                                 {"a plain folder", plain_dir, false},
                                 {"a plain file", platform::FileInfo{}, false}};
  for (const Row& row : rows)
    EXPECT_EQ(is_link_or_reparse_point(row.info), row.skipped) << row.label;
}

}  // namespace
}  // namespace corvantix::forensics
