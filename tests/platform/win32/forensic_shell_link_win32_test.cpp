// Real shortcuts and real final paths: a .lnk saved by the system's own Shell Link
// object reads back with parse_shell_link, and the folder-scope check answers the
// final path GetFinalPathNameByHandleW reports for a folder.
#include <windows.h>
// windows.h first: the COM and shell headers build on its types.
#include <gtest/gtest.h>
#include <objbase.h>
#include <objidl.h>
#include <shobjidl.h>

#include <optional>
#include <string>

#include "core/text.h"
#include "forensics/path_safety.h"
#include "forensics/shell_link.h"
#include "platform/win32/wide.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

struct LinkParts {
  std::string target, working_dir, description, arguments;
};

// Saves `parts` at `path` through IShellLinkW and IPersistFile, or names the failed call.
Status save_link(const std::string& path, const LinkParts& parts) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return make_error("CoInitializeEx");
  }
  std::string failed;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    failed = "CoCreateInstance";
  } else if (FAILED(link->SetPath(platform::win32::to_wide(parts.target).c_str()))) {
    failed = "SetPath";
  } else if (FAILED(
                 link->SetWorkingDirectory(platform::win32::to_wide(parts.working_dir).c_str()))) {
    failed = "SetWorkingDirectory";
  } else if (FAILED(link->SetDescription(platform::win32::to_wide(parts.description).c_str()))) {
    failed = "SetDescription";
  } else if (FAILED(link->SetArguments(platform::win32::to_wide(parts.arguments).c_str()))) {
    failed = "SetArguments";
  } else if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) ||
             FAILED(file->Save(platform::win32::to_wide(path).c_str(), TRUE))) {
    failed = "Save";
  }
  if (file) file->Release();
  if (link) link->Release();
  CoUninitialize();
  if (!failed.empty()) return make_error(failed);
  return Status::success();
}

TEST(Win32ShellLink, AShortcutSavedByTheShellReadsBack) {
  testing::TempRoot root;
  LinkParts parts;
  parts.target = root.write("app\\tool.exe", "MZ");
  parts.working_dir = root.path("app");
  parts.description = "Tool \xC3\xA9t\xC3\xA9";
  parts.arguments = "--open \"C:\\some file.txt\"";
  const std::string path = root.path("tool.lnk");
  Status saved = save_link(path, parts);
  ASSERT_TRUE(saved) << saved.error();

  auto image = root.ctx().fs->read_file(path);
  ASSERT_TRUE(image) << image.error();
  const ShellLinkResult link = parse_shell_link(*image);
  ASSERT_TRUE(link) << link.error().display();
  // Wine counts the terminating zero in each string's character count (Windows does not);
  // the reader keeps what the count says.
  auto text = [](const std::optional<std::string>& s) {
    std::string t = s.value_or("<absent>");
    if (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
  };
  EXPECT_EQ(text(link->name), parts.description);
  EXPECT_EQ(text(link->working_dir), parts.working_dir);
  EXPECT_EQ(text(link->arguments), parts.arguments);
  ASSERT_TRUE(link->local_base_path) << "the shell writes the target into the LinkInfo";
  const std::string target = *link->local_base_path + link->common_path_suffix.value_or("");
  EXPECT_TRUE(eq_ignore_ascii_case(target, parts.target)) << target;
}

TEST(Win32PathScope, AnswersTheFinalPathOfTheOpenedFolder) {
  testing::TempRoot root;
  auto canonical = root.ctx().fs->canonical(root.dir());
  ASSERT_TRUE(canonical) << canonical.error();
  const PathScopeResult got = check_path_scope(root.ctx(), root.dir());
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(got.path(), "\\\\?\\" + *canonical);
  EXPECT_EQ(got.path().rfind("\\\\?\\", 0), 0u);

  const std::string file = root.write("file.txt", "x");
  EXPECT_EQ(check_path_scope(root.ctx(), file).error().display(),
            "path is not a directory: " + *root.ctx().fs->canonical(file));
}

}  // namespace
}  // namespace corvantix::forensics
