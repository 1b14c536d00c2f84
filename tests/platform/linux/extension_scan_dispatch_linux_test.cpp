// The browser-extension listing through the command driver on a seeded stand-in: a
// manifest's locale never leads the scan out of the extension's "_locales" folder, and
// a manifest or messages file that is a FIFO is passed over without waiting on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/driver_harness.h"
#include "core/winpath.h"
#include "platform/linux/fifo_guard.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using wire::Json;

// Seeds Chrome extensions whose manifests name hostile locales, adds FIFOs where a messages file
// and a manifest are expected, and lists the extensions once through a child process. The FIFO
// guard has to exist before the child starts and is asked afterwards whether the scan got stuck. A
// name left as its placeholder shows that no message was read.
TEST(ExtensionScanDispatch, ALocaleReadsNothingOutsideAndAFifoStallsNothing) {
  testing::TempRoot root;
  const platform::FileSystem& fs = *root.ctx().fs;
  const std::string local = *root.ctx().folders->path(platform::KnownFolder::LocalAppData);
  const std::string extensions =
      winpath::join_all(local, "Google", "Chrome", "User Data", "Default", "Extensions");
  // A locale that escapes would turn the name into this text.
  root.write("Outside\\messages.json", R"({"secret":{"message":"READ FROM OUTSIDE"}})");
  std::string climb;
  // From "_locales" of ext1, twelve steps lead up through the version, extension, browser and
  // profile folders to the drive's root. The substr(3) below drops the drive prefix, so the climb
  // ends in Outside.
  for (int i = 0; i < 12; ++i) climb += "..\\";
  const std::vector<std::string> locales = {
      root.path("Outside"), climb + root.path("Outside").substr(3), "\\\\host\\share", "piped"};
  for (std::size_t i = 0; i < locales.size(); ++i) {
    // The index forms the id, so "piped" at position 3 must stay ext3, which the path below spells
    // out.
    const std::string version = winpath::join_all(extensions, "ext" + std::to_string(i), "1.0");
    ASSERT_TRUE(fs.create_directories(version));
    ASSERT_TRUE(
        fs.write_file(winpath::join(version, "manifest.json"),
                      Json{{"name", "__MSG_secret__"}, {"default_locale", locales[i]}}.dump()));
  }
  const std::string piped_messages =
      winpath::join_all(extensions, "ext3", "1.0", "_locales", "piped", "messages.json");
  const std::string piped_manifest = winpath::join_all(extensions, "fifo", "1.0", "manifest.json");
  testing::FifoGuard guard(
      {testing::host_path(root, piped_messages), testing::host_path(root, piped_manifest)});
  ASSERT_TRUE(guard.made());

  const testing::ChildRun run =
      testing::run_driver_child(root, {R"({"id":1,"cmd":"list_browser_extensions","args":{}})"});
  EXPECT_FALSE(guard.released()) << "the scan waited on a FIFO";
  ASSERT_EQ(run.out.size(), 1u) << run.err;
  auto reply = wire::parse_json(run.out[0]);
  ASSERT_TRUE(reply && reply->contains("ok")) << run.out[0];
  std::vector<std::string> names;
  for (const Json& ext : reply->at("ok")) {
    names.push_back(ext.at("id").get<std::string>() + " " + ext.at("name").get<std::string>());
  }
  // The "fifo" extension is absent because its manifest is skipped, while ext3 loses only its
  // translated name.
  EXPECT_EQ(names, (std::vector<std::string>{"ext0 __MSG_secret__", "ext1 __MSG_secret__",
                                             "ext2 __MSG_secret__", "ext3 __MSG_secret__"}));
}

}  // namespace
}  // namespace corvantix
