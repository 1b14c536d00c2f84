// The toast stand-in runs notify-send from PATH with the texts as argv entries of
// their own, and says why when it cannot.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/toast.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    if (const char* v = std::getenv("PATH")) saved_ = v;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (saved_) {
      ::setenv("PATH", saved_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// A notify-send that writes each argument on a line of its own, then exits with `code`.
std::string fake_notify_send(const std::string& dir, int code) {
  const std::string script = dir + "/notify-send";
  std::ofstream(script) << "#!/bin/sh\n"
                        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir
                        << "/args'\n"
                        << "echo 'no session bus' >&2\n"
                        << "exit " << code << "\n";
  ::chmod(script.c_str(), 0755);
  return dir + "/args";
}

std::string read_host_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(LinuxToasts, TextsGoToNotifySendAsArgumentsOfTheirOwn) {
  testing::TempRoot root;
  const std::string bin = root.host_root() + "/bin";
  std::filesystem::create_directories(bin);
  const std::string args = fake_notify_send(bin, 0);
  ScopedPath path(bin);
  const std::string title = "-u critical $(touch " + root.host_root() + "/pwned)";
  Status shown = make_system_toasts()->show("com.corvantix.app", title, "two\nlines; `id`");
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(read_host_text(args),
            "--app-name=com.corvantix.app\n--\n" + title + "\ntwo\nlines; `id`\n");
  EXPECT_FALSE(std::filesystem::exists(root.host_root() + "/pwned"));
}

TEST(LinuxToasts, FailuresSayWhy) {
  testing::TempRoot root;
  const std::string bin = root.host_root() + "/bin";
  std::filesystem::create_directories(bin);
  {
    ScopedPath path(bin);  // nothing there yet
    Status shown = make_system_toasts()->show("com.corvantix.app", "t", "b");
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), "notify-send was not found in PATH");
  }
  fake_notify_send(bin, 3);
  ScopedPath path(bin);
  Status shown = make_system_toasts()->show("com.corvantix.app", "t", "b");
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "notify-send exited with code 3: no session bus");
}

}  // namespace
}  // namespace corvantix::platform
