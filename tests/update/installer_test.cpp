// Starting a downloaded installer: only a verified download of this process, checked
// again just before it starts; then the program that fits the file's ending.
#include "update/installer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/winpath.h"
#include "platform/hashing.h"
#include "support/temp_root.h"
#include "support/test_paths.h"
#include "update/update_download.h"
#include "update/update_server.h"

namespace corvantix::update {
namespace {

// A program of tests/tools by a Windows path both builds can read and start.
std::string test_tool_path(const std::string& name) {
  std::string dir = ::corvantix::testing::test_bin_dir();
  // A Linux path is given a drive letter, so "/build/bin" becomes "Z:\build\bin". A Windows path
  // does not start with a slash and passes unchanged.
  if (!dir.empty() && dir.front() == '/') dir = "Z:" + winpath::to_backslashes(dir);
#ifdef _WIN32
  return winpath::join(dir, name + ".exe");
#else
  return winpath::join(dir, name);
#endif
}

class InstallerTest : public UpdateServerTest {
 protected:
  void SetUp() override {
    UpdateServerTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so this one has to stop by
    // itself.
    if (IsSkipped()) return;
    temp_ = root_.path("Temp");
    ASSERT_TRUE(root_.ctx().fs->create_directories(temp_).ok());
    // The present folders object moves into its wrapper, which then takes its place and answers
    // with temp_ as the temporary folder.
    root_.ctx().folders = std::make_unique<TempFolderAt>(std::move(root_.ctx().folders), temp_);
    // Tests serve the bytes of a real program, so a launch can be seen by the marker file it
    // writes.
    Result<std::string> tool = root_.ctx().fs->read_file(test_tool_path("fake_installer"));
    ASSERT_TRUE(tool.ok()) << tool.error();
    installer_ = *tool;
  }

  // Downloads `body` as `name`, with its checksum published when `verify`.
  std::string download(const std::string& name, const std::string& body, bool verify) {
    const std::string path = server_->unique_path(name);
    server_->serve(path, body);
    // The checksum file is served either way; `verify` decides whether its address is handed to
    // the download. Without the address the download still succeeds but counts as unverified.
    server_->serve(path + ".sha256",
                   platform::to_hex(platform::sha256_of(*root_.ctx().hashing, body)) + "  " + name);
    // verified_ is the record that the tests later pass to launch_installer, which ties the two
    // steps together.
    const DownloadEnv env{root_.ctx(), *http_, settings_, verified_, 4312};
    const UpdateDownloadResult result = download_update_asset(
        env, server_->url(path), name, verify ? server_->url(path) + ".sha256" : "");
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.verified, verify);
    make_executable(result.local_path);
    return result.local_path;
  }

  // Linux runs only files marked executable; Windows has no such mark.
  void make_executable(const std::string& path) {
    if (root_.host_root().empty()) return;
    // Maps a path on drive C to the host: substr(3) drops "C:\", so "C:\Temp\setup.exe" ends in
    // "/C/Temp/setup.exe". A path on another drive would be mapped wrongly.
    std::string host = root_.host_root() + "/C/" + path.substr(3);
    std::replace(host.begin(), host.end(), '\\', '/');
    std::filesystem::permissions(host, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }

  // What the started program wrote, once it has (guards a hang only).
  std::string marker_of(const std::string& program) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      if (Result<std::string> text = root_.ctx().fs->read_file(program + ".ran")) return *text;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Differs from an empty marker, which means that the program ran without arguments.
    return "(never started)";
  }

  testing::TempRoot root_;
  std::string temp_;
  std::string installer_;
  VerifiedDownloads verified_;
};

TEST_F(InstallerTest, StartsAVerifiedDownload) {
  const std::string path = download("setup.exe", installer_, true);
  const UpdateInstallResult result = launch_installer(root_.ctx(), verified_, path);
  EXPECT_EQ(encode_install_result(result),
            R"({"ok":true,"message":"Installer launched. The app will exit so it can update."})");
  EXPECT_EQ(marker_of(path), "");  // started, with no arguments
}

TEST_F(InstallerTest, RefusesAnythingButAnUnchangedVerifiedDownload) {
  const std::string unverified = download("unverified.exe", installer_, false);
  const std::string changed = download("changed.exe", installer_, true);
  // The file was verified when downloaded; the extra byte changes its digest, so the check just
  // before the start must refuse it.
  ASSERT_TRUE(root_.ctx().fs->append_file(changed, "!").ok());
  // Has the same bytes as a verified download but was never downloaded itself, so matching content
  // alone must not be enough.
  const std::string planted = root_.write("planted.exe", installer_);
  make_executable(planted);
  const std::string folder = root_.path("folder.exe");
  ASSERT_TRUE(root_.ctx().fs->create_directories(folder).ok());
  // Verified and unchanged, so it gets as far as the check of the ending. The last ending, .txt,
  // counts, not the .msi inside the name.
  const std::string text = download("setup.msi.txt", "notes", true);

  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {unverified, "Installer not verified: " + unverified},
      {changed, "Installer not verified: " + changed},
      {planted, "Installer not verified: " + planted},
      {root_.path("missing.exe"), "Installer not found: " + root_.path("missing.exe")},
      {folder, "Installer not found: " + folder},
      {text, "Unsupported installer extension: " + text},
  };
  for (const Case& c : cases) {
    const UpdateInstallResult result = launch_installer(root_.ctx(), verified_, c.path);
    EXPECT_FALSE(result.ok) << c.path;
    EXPECT_EQ(result.message, c.message);
  }
  // These three were marked executable, so a missing mark cannot be the reason that no marker
  // exists.
  for (const std::string& program : {unverified, changed, planted}) {
    EXPECT_FALSE(root_.ctx().fs->exists(program + ".ran")) << program;
  }
}

TEST_F(InstallerTest, AnMsiInAnyLetterCaseGoesToMsiexecAsWritten) {
  if (root_.host_root().empty()) {
    GTEST_SKIP()
        << "replaces msiexec.exe of the system folder, which the stand-in's own drive allows";
  }
  const std::string msiexec = root_.ctx().processes->system_program("msiexec.exe");
  ASSERT_TRUE(root_.ctx().fs->create_directories(winpath::parent(msiexec)).ok());
  // The fake installer takes the place of msiexec.exe and records the arguments it receives, one
  // to a line. The package body can therefore be plain text, as nothing here opens it as a
  // package.
  ASSERT_TRUE(root_.ctx().fs->write_file(msiexec, installer_).ok());
  make_executable(msiexec);
  const std::string path = download("SETUP.MSI", "msi package", true);
  const UpdateInstallResult result = launch_installer(root_.ctx(), verified_, path);
  EXPECT_TRUE(result.ok) << result.message;
  // The marker lies beside msiexec because that is the program started. The path must arrive with
  // its capitals intact, after "/i".
  EXPECT_EQ(marker_of(msiexec), "/i\n" + path + "\n");
}

}  // namespace
}  // namespace corvantix::update
