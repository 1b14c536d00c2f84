// The updater's commands through corvantix-dispatch, pointed at the fixture server by
// the driver's own test settings: check, a verified download, its installation, the
// version, and quit_for_update ending the driver with 0 once it has answered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/hashing.h"
#include "support/https_fixture.h"
#include "support/temp_root.h"
#include "support/test_paths.h"
#include "wire/json.h"

extern char** environ;

namespace corvantix {
namespace {

class InteractiveDriver {
 public:
  explicit InteractiveDriver(const std::vector<std::string>& env) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> env_text = env;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ::corvantix::testing::test_bin_dir() + "/../corvantix-dispatch";
    char* argv[] = {program.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = ::fdopen(out[0], "r");
  }

  ~InteractiveDriver() {
    if (to_child_ >= 0) ::close(to_child_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (from_child_ != nullptr) ::fclose(from_child_);
  }

  // Sends one request and returns the reply's line (events before it are passed over).
  wire::Json call(int id, const std::string& cmd, const std::string& args = "{}") {
    const std::string line =
        R"({"id":)" + std::to_string(id) + R"(,"cmd":")" + cmd + R"(","args":)" + args + "}\n";
    EXPECT_EQ(::write(to_child_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    char* text = nullptr;
    std::size_t capacity = 0;
    while (::getline(&text, &capacity, from_child_) > 0) {
      auto value = wire::parse_json(text);
      if (value && value->contains("id") && (*value)["id"] == id) {
        std::free(text);
        return *value;
      }
    }
    std::free(text);
    ADD_FAILURE() << "no reply to " << cmd;
    return wire::Json();
  }

  int exit_code() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  FILE* from_child_ = nullptr;
};

TEST(UpdateDispatch, ChecksDownloadsVerifiedAndInstallsThroughTheDriver) {
  std::string why;
  testing::HttpsFixture* server = testing::HttpsFixture::get(why);
  if (server == nullptr) GTEST_SKIP() << why;
  testing::TempRoot root;
  const std::string ca = root.host_root() + "/ca.pem";
  std::ofstream(ca) << server->ca_pem();

  // The release: the fake installer as setup.exe, its checksum, the manifest.
  std::ifstream tool(::corvantix::testing::test_bin_dir() + "/fake_installer", std::ios::binary);
  const std::string installer((std::istreambuf_iterator<char>(tool)), {});
  const std::string asset = server->unique_path("setup.exe");
  server->serve(asset, installer);
  server->serve(
      asset + ".sha256",
      platform::to_hex(platform::sha256_of(*root.ctx().hashing, installer)) + "  setup.exe\n");
  const std::string manifest = server->unique_path("latest.json");
  server->serve(
      manifest,
      R"({"version": "0.6.0", "notes": "New", "assets": {"setup": {"name": "setup.exe", "url": ")" +
          server->url(asset) + R"("}}})");

  InteractiveDriver driver({"CORVANTIX_WINROOT=" + root.host_root(),
                            "CORVANTIX_TEST_UPDATE_MANIFEST_URL=" + server->url(manifest),
                            "CORVANTIX_TEST_UPDATE_HOSTS=" + server->host(),
                            "CORVANTIX_TEST_UPDATE_CA=" + ca});
  EXPECT_EQ(driver.call(1, "updater_current_version")["ok"], "0.5.1");

  wire::Json check = driver.call(2, "check_for_updates")["ok"];
  EXPECT_EQ(check["available"], true) << check.dump();
  EXPECT_EQ(check["assetUrl"], server->url(asset));
  EXPECT_EQ(check["expectedSha256Url"], server->url(asset) + ".sha256");

  wire::Json download = driver.call(3, "download_update",
                                    wire::Json({{"assetUrl", check["assetUrl"]},
                                                {"assetName", check["assetName"]},
                                                {"expectedSha256Url", check["expectedSha256Url"]}})
                                        .dump())["ok"];
  EXPECT_EQ(download["verified"], true) << download.dump();
  const std::string local_path = download["localPath"];
  EXPECT_NE(local_path.find("\\corvantix-update-"), std::string::npos) << local_path;
  EXPECT_TRUE(local_path.ends_with("-setup.exe")) << local_path;

  // Linux starts only files marked executable (Windows has no such mark).
  std::string host = root.host_root() + "/C/" + local_path.substr(3);
  std::replace(host.begin(), host.end(), '\\', '/');
  std::filesystem::permissions(host, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  wire::Json installed =
      driver.call(4, "install_update", wire::Json({{"localPath", local_path}}).dump())["ok"];
  EXPECT_EQ(installed.dump(),
            R"({"ok":true,"message":"Installer launched. The app will exit so it can update."})");
  wire::Json planted =
      driver.call(5, "install_update",
                  wire::Json({{"localPath", root.write("x.exe", installer)}}).dump())["ok"];
  EXPECT_EQ(planted["ok"], false);

  EXPECT_EQ(driver.call(6, "quit_for_update").dump(), R"({"id":6,"ok":null})");
  EXPECT_EQ(driver.exit_code(), 0);
}

}  // namespace
}  // namespace corvantix
