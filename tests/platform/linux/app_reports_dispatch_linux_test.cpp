// The app reports through the command driver on the stand-in: Prefetch usage, leftover
// folders at their real places (and one removed through delete_items), unused programs
// from the Uninstall keys and UserAssist at their real places.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "apps/icon_cache.h"
#include "apps/launch_history.h"
#include "commands/driver_harness.h"
#include "common/data_dir.h"
#include "core/winpath.h"
#include "platform/linux/standin.h"
#include "platform/registry.h"
#include "support/test_paths.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using platform::RegistryHive;
using wire::Json;

// Plants folders, dated files and registry values under a temporary root, then sends JSON requests
// to a driver child run over that same root and checks the replies. The fixture's file system and
// registry handle write into the root, so planting has to come before the call that reads it.
// Every use of the call helper starts a new child, so one request can build on another only
// through what is stored in the root: a folder found by the first is deleted by the second, and a
// third reads the audit line.
constexpr std::int64_t kDay = 86'400;
constexpr std::uint64_t kMiB = 1'048'576;

class AppReportsDispatch : public ::testing::Test {
 protected:
  // Returns the first output line that parses and carries id 1, passing over other output. ASSERT
  // macros need a void function, so a bad exit code or a lacking reply is recorded as a non-fatal
  // failure, and the caller then gets an empty object on which contains and value still work.
  Json call(const std::string& name, const Json& args) {
    const Json request = {{"id", 1}, {"cmd", name}, {"args", args}};
    testing::ChildRun run = testing::run_driver_child(root_, {request.dump()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& line : run.out) {
      auto message = wire::parse_json(line);
      if (message && message->contains("id") && message->at("id") == 1) return *message;
    }
    ADD_FAILURE() << name << " gave no reply: " << run.err;
    return Json::object();
  }
  std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               root_.ctx().clock->now().time_since_epoch())
        .count();
  }
  // Gives both file times the same moment. A failed ASSERT leaves only this helper: the test is
  // marked failed but goes on with its next line.
  void set_time(const std::string& path, std::int64_t unix_seconds) {
    const platform::FileTime at{std::chrono::seconds(unix_seconds)};
    ASSERT_TRUE(root_.ctx().fs->set_times(path, at, at).ok());
  }
  std::string env(const char* name) { return root_.ctx().env->get(name).value_or(""); }
  // A folder with one file of `bytes`, last written `days` ago.
  std::string leftover(const std::string& root, const std::string& name, std::uint64_t bytes,
                       std::int64_t days) {
    // The name may hold a backslash, as in Temp\Inside; the parents are created too, but only the
    // innermost folder gets the old time.
    const std::string path = winpath::join(root, name);
    EXPECT_TRUE(root_.ctx().fs->create_directories(path).ok());
    EXPECT_TRUE(
        root_.ctx().fs->write_file(winpath::join(path, "blob.bin"), std::string(bytes, 'x')).ok());
    // Has to come last: adding blob.bin renews the folder's own write time, which would make it
    // look modified today.
    set_time(path, now() - days * kDay);
    return path;
  }
  void program(const std::string& subkey, const std::string& name) {
    // The entry gets a name and an uninstall command but no install folder, so the display name is
    // what can tie it to a folder or a launch.
    const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + subkey;
    ASSERT_TRUE(registry_->create_key(RegistryHive::current_user, key).ok());
    ASSERT_TRUE(registry_
                    ->set_value(RegistryHive::current_user, key,
                                platform::registry_text_value("DisplayName", name))
                    .ok());
    ASSERT_TRUE(registry_
                    ->set_value(RegistryHive::current_user, key,
                                platform::registry_text_value("UninstallString", "C:\\u.exe"))
                    .ok());
  }
  // A packaged-app launch `days` ago in the 16-byte UserAssist layout.
  void launched(const std::string& app_id, std::int64_t days) {
    const std::string key =
        std::string(apps::kUserAssistKey) + "\\{F4E57C4B-2036-45F0-A9AB-443BCFE33D9F}\\Count";
    // A test that plants two launches comes here twice, so creating a key that exists has to
    // succeed.
    ASSERT_TRUE(registry_->create_key(RegistryHive::current_user, key).ok());
    // FILETIME counts 100-nanosecond ticks from 1601, which is 11,644,473,600 seconds before the
    // Unix epoch. Unix time 1,700,000,000 becomes 13,344,473,600 seconds, or
    // 133,444,736,000,000,000 ticks.
    const std::uint64_t filetime = (now() - days * kDay + 11'644'473'600ll) * 10'000'000ull;
    std::string data(8, '\0');
    // The lowest byte goes first, so the time fills offsets 8 to 15 in little-endian order
    // whatever the host uses.
    for (int i = 0; i < 8; ++i) data.push_back(static_cast<char>(filetime >> (8 * i)));
    // Value names under this key are in ROT13, which is its own inverse, so the decoder also
    // encodes the id.
    ASSERT_TRUE(registry_
                    ->set_value(RegistryHive::current_user, key,
                                {apps::decode_rot13(app_id), platform::reg_type::binary, data})
                    .ok());
  }

  testing::TempRoot root_;
  // Must stay below root_: members are initialised in declaration order, and this one needs the
  // root's host folder.
  std::unique_ptr<platform::Registry> registry_ =
      platform::linux_standin::make_registry(root_.host_root());
};

TEST_F(AppReportsDispatch, AppUsageMapListsThePrefetchFilesNewestFirst) {
  const std::string prefetch = env("WINDIR") + "\\Prefetch";
  ASSERT_TRUE(root_.ctx().fs->create_directories(prefetch).ok());
  // Layout.ini has the newest time, so it would head the list if files without the .pf ending were
  // let in. The map walks by name, so the files are not created in order of time either.
  for (const auto& [name, time] :
       std::map<std::string, std::int64_t>{{"CHROME.EXE-1A2B3C4D.pf", 1700000000},
                                           {"CHROME.EXE-00FF00FF.pf", 1700000600},
                                           {"NOTEPAD.EXE-11111111.pf", 1710000000},
                                           {"Layout.ini", 1720000000}}) {
    const std::string path = prefetch + "\\" + name;
    ASSERT_TRUE(root_.ctx().fs->write_file(path, "").ok());
    set_time(path, time);
  }
  const Json reply = call("app_usage_map", Json::object());
  // The two Chrome files fold into one entry: the count is the number of files, and the time is
  // the later one, 1700000600, which is 22:23:20 UTC.
  EXPECT_EQ(reply.value("ok", Json()), Json::array({{{"exeBasename", "notepad.exe"},
                                                     {"lastLaunched", "2024-03-09T16:00:00Z"},
                                                     {"launchCountHint", 1}},
                                                    {{"exeBasename", "chrome.exe"},
                                                     {"lastLaunched", "2023-11-14T22:23:20Z"},
                                                     {"launchCountHint", 2}}}))
      << reply.dump();
}

// The three folders that must stay out hold 5 MiB, more than the 2 MiB folder that is listed, so
// size cannot be what excludes them.
TEST_F(AppReportsDispatch, LeftoversListExactlyTheUnclaimedFoldersAndOneIsRecycled) {
  program("Paint", "Acme Paint");
  const std::string big = leftover(env("APPDATA"), "Old Vendor", 12 * kMiB, 200);
  const std::string small = leftover(env("LOCALAPPDATA"), "Small Vendor", 2 * kMiB, 70);
  leftover(env("LOCALAPPDATA"), "Acme Paint", 5 * kMiB, 200);    // installed
  leftover(env("ProgramData"), "Fresh Vendor", 5 * kMiB, 10);    // too young
  leftover(env("LOCALAPPDATA"), "Temp\\Inside", 5 * kMiB, 200);  // Temp is never one

  // A null age selects the built-in minimum, which has to lie above 10 days and at or below 70 for
  // these expectations to hold.
  const Json reply = call("list_leftovers", {{"minAgeDays", nullptr}});
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  const Json& found = reply["ok"];
  ASSERT_EQ(found.size(), 2u) << found.dump(2);
  EXPECT_EQ(found[0]["paths"], Json::array({big}));
  EXPECT_EQ(found[0]["vendorName"], "Old Vendor");
  EXPECT_EQ(found[0]["totalSizeBytes"], 12 * kMiB);
  EXPECT_EQ(found[0]["confidence"], "medium");
  EXPECT_EQ(found[0]["reason"], "no installed app matches; 200 days since last modified");
  EXPECT_EQ(found[1]["paths"], Json::array({small}));
  EXPECT_EQ(found[1]["confidence"], "low");
  std::vector<std::string> keys;
  // Collects the keys in the order the reply gives them. The expected list is not alphabetical, so
  // this pins the field order as well as the set of fields.
  for (const auto& [key, value] : found[1].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "vendorName", "paths", "totalSizeBytes",
                                            "lastModifiedAt", "confidence", "reason"}));

  // Removal is the cleanup subsystem's: a Recycle Bin move with its audit line (its bytes
  // are the folder entry's own length).
  const Json removed = call("delete_items", {{"items", Json::array({{{"path", small}}})}});
  EXPECT_EQ(removed.value("ok", Json()),
            Json::array({{{"path", small}, {"ok", true}, {"error", nullptr}, {"bytes", 0}}}))
      << removed.dump();
  // The child moved the folder; this process sees it gone because both work on the same root.
  EXPECT_FALSE(root_.ctx().fs->exists(small));
  const Json audit = call("audit_log_read", {{"limit", 10}, {"offset", 0}});
  const Json entries = audit.value("ok", Json()).value("entries", Json::array());
  // A single entry also shows that listing the leftovers wrote nothing to the audit log.
  ASSERT_EQ(entries.size(), 1u) << audit.dump();
  EXPECT_EQ(entries[0]["action"], "recycle");
  EXPECT_EQ(entries[0]["target"], small);
  EXPECT_EQ(entries[0]["ok"], true);
}

TEST_F(AppReportsDispatch, UnusedAppsWithAThresholdOfOneDayUseSevenDays) {
  program("Fresh", "Fresh App");  // three days ago: recent under seven days
  program("Stale", "Stale App");  // eight days ago
  program("Never", "Never App");
  launched("Fresh.App!App", 3);
  launched("Stale.App!App", 8);
  // Taken literally, one day would also list Fresh App, launched three days ago. Raised to seven,
  // the threshold keeps it out while eight days still counts as unused.
  const Json reply = call("list_unused_apps", {{"thresholdDays", 1}});
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  std::vector<std::string> listed;
  for (const Json& app : reply["ok"]) listed.push_back(app.at("name").get<std::string>());
  EXPECT_EQ(listed, (std::vector<std::string>{"Never App", "Stale App"}));
  EXPECT_EQ(reply["ok"][1]["reason"], "last launched 8 days ago");

  // Unlike the null age for leftovers, a threshold that is left out altogether is refused with an
  // error.
  const Json refused = call("list_unused_apps", Json::object());
  EXPECT_TRUE(refused.contains("err")) << refused.dump();
}

TEST_F(AppReportsDispatch, AppIconForAnswersThePngOfAnIcoFileAndCachesItsBytes) {
  std::ifstream in(testing::fixtures_dir() + "/icons/no_alpha.ico", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string ico = root_.write("Icons\\tool.ico", bytes.str());
  set_time(ico, 1700000000);

  // The ",0" is an icon index behind the path. The second request wraps the same text in spaces,
  // which must be trimmed for the answers to agree.
  const Json first = {{"id", 1}, {"cmd", "app_icon_for"}, {"args", {{"path", ico + ",0"}}}};
  const Json again = {{"id", 2}, {"cmd", "app_icon_for"}, {"args", {{"path", "  " + ico + ",0 "}}}};
  // Both requests go to one child, so this bypasses the call helper, which sends a single request
  // with id 1.
  testing::ChildRun run = testing::run_driver_child(root_, {first.dump(), again.dump()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::map<int, Json> replies;
  for (const std::string& line : run.out) {
    auto message = wire::parse_json(line);
    if (message && message->contains("id")) replies[message->at("id").get<int>()] = *message;
  }
  ASSERT_TRUE(replies[1].contains("ok")) << replies[1].dump();
  const std::string url = replies[1]["ok"].get<std::string>();
  EXPECT_EQ(url.rfind("data:image/png;base64,", 0), 0u) << url;
  EXPECT_EQ(replies[2].value("ok", Json()), url);

  // Rebuilds the key from the bare path, the file time set above and index 0. Without the fixed
  // time the name of the cached file could not be predicted.
  const std::string key = apps::icon_cache_key(*root_.ctx().hashing, ico, 1700000000, 0);
  auto cached = root_.ctx().fs->read_file(
      winpath::join(data_dir(root_.ctx()).value_or(""), "icon-cache\\" + key + ".png"));
  ASSERT_TRUE(cached.ok()) << cached.error();
  EXPECT_EQ(apps::png_data_url(*cached), url);

  // A file that does not exist is answered with ok holding null. The default "absent" keeps a
  // reply without ok from passing as that null.
  const Json missing = call("app_icon_for", {{"path", root_.path("none.ico")}});
  EXPECT_EQ(missing.value("ok", Json("absent")), Json()) << missing.dump();
}

}  // namespace
}  // namespace corvantix
