// The lease file and the excluded-apps file: their indented form, the array form of a
// lease, the data folder's fallbacks, and every failure reading as nothing.
#include "performance/running_app_stores.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "support/temp_root.h"

namespace corvantix::performance {
namespace {

// The suspension time 1700000000123 does not fit in 32 bits, so the round trip also shows that it
// is kept in a wider number.
const SleepingApp kLease{
    "c:\\apps\\tool.exe", "tool", "c:\\apps\\tool.exe", {{42, 1700000000}}, 1700000000123};

TEST(SleepLeaseFile, IsWrittenIndentedAndReadBack) {
  testing::TempRoot root;
  // No file exists yet: a missing file reads as no leases, not as an error.
  EXPECT_TRUE(read_sleep_leases(root.ctx()).empty());
  ASSERT_TRUE(write_sleep_leases(root.ctx(), {kLease}));
  const Result<std::string> text = root.ctx().fs->read_file(sleep_leases_path(root.ctx()));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "[\n"
            "  {\n"
            "    \"app_id\": \"c:\\\\apps\\\\tool.exe\",\n"
            "    \"display_name\": \"tool\",\n"
            "    \"exe_path\": \"c:\\\\apps\\\\tool.exe\",\n"
            "    \"instances\": [\n"
            "      {\n"
            "        \"pid\": 42,\n"
            "        \"started_at\": 1700000000\n"
            "      }\n"
            "    ],\n"
            "    \"suspended_at\": 1700000000123\n"
            "  }\n"
            "]");
  EXPECT_EQ(read_sleep_leases(root.ctx()), std::vector<SleepingApp>{kLease});
  ASSERT_TRUE(write_sleep_leases(root.ctx(), {}));
  // An empty list is written as a file holding "[]"; the file is not deleted.
  EXPECT_EQ(*root.ctx().fs->read_file(sleep_leases_path(root.ctx())), "[]");
  // Writing goes through a temporary file beside the target, which must be gone after a successful
  // write.
  EXPECT_FALSE(root.ctx().fs->exists(sleep_leases_path(root.ctx()) + ".tmp"));
}

TEST(SleepLeaseFile, AcceptsTheArrayFormAndSkipsUnknownKeys) {
  // The first lease gives its fields by position, down to the nested instance [42,1700000000]. The
  // second gives them by key, and its unknown key "extra" is passed over. Its suspension time of
  // -5 shows that the number is signed.
  const auto parsed = parse_sleep_leases(
      R"( [["c:\\apps\\tool.exe","tool","c:\\apps\\tool.exe",[[42,1700000000]],1700000000123],)"
      R"( {"extra":1,"app_id":"b","display_name":"b","exe_path":"b","instances":[],"suspended_at":-5}] )");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[0], kLease);
  EXPECT_EQ((*parsed)[1].suspended_at, -5);
}

TEST(SleepLeaseFile, ReadsEveryBrokenFormAsNoLeases) {
  // In order: no JSON, an object instead of an array, text after the array, a missing
  // suspended_at, a doubled key, a negative pid, a pid one above the 32-bit maximum of 4294967295,
  // an instance without its start time, and a 0xff byte, which cannot occur in UTF-8.
  const char* broken[] = {
      "not json",
      "{}",
      "[] []",
      R"([{"app_id":"a","display_name":"a","exe_path":"a","instances":[]}])",
      R"([{"app_id":"a","app_id":"b","display_name":"a","exe_path":"a","instances":[],"suspended_at":1}])",
      R"([{"app_id":"a","display_name":"a","exe_path":"a","instances":[{"pid":-1,"started_at":1}],"suspended_at":1}])",
      R"([{"app_id":"a","display_name":"a","exe_path":"a","instances":[{"pid":4294967296,"started_at":1}],"suspended_at":1}])",
      R"([{"app_id":"a","display_name":"a","exe_path":"a","instances":[{"pid":1}],"suspended_at":1}])",
      "[\"\xff\"]",
  };
  testing::TempRoot root;
  for (const char* text : broken) {
    // The parser reports the failure, while the reader turns the same text into an empty list.
    // Code that must tell a broken file from an empty one has to use the parser.
    EXPECT_FALSE(parse_sleep_leases(text)) << text;
    ASSERT_TRUE(root.ctx().fs->write_file(sleep_leases_path(root.ctx()), text));
    EXPECT_TRUE(read_sleep_leases(root.ctx()).empty()) << text;
  }
}

TEST(ExcludedAppsFile, HoldsAnIndentedArrayOfTexts) {
  testing::TempRoot root;
  EXPECT_TRUE(read_excluded_apps(root.ctx()).empty());
  ASSERT_TRUE(write_excluded_apps(root.ctx(), {"c:\\a.exe", "c:\\b.exe"}));
  EXPECT_EQ(*root.ctx().fs->read_file(excluded_apps_path(root.ctx())),
            "[\n  \"c:\\\\a.exe\",\n  \"c:\\\\b.exe\"\n]");
  EXPECT_EQ(read_excluded_apps(root.ctx()), (std::vector<std::string>{"c:\\a.exe", "c:\\b.exe"}));
  // An object, a number among the texts, text after the array and an empty file: each costs the
  // whole list, even the valid "a" in the third.
  for (const char* text : {"{\"a\":1}", "[1]", "[\"a\"] x", ""}) {
    ASSERT_TRUE(root.ctx().fs->write_file(excluded_apps_path(root.ctx()), text));
    EXPECT_TRUE(read_excluded_apps(root.ctx()).empty()) << text;
  }
}

TEST(RunningAppsDataDir, FallsBackToRoamingThenTempAndCreatesTheFolder) {
  using platform::KnownFolder;
  testing::TempRoot root;
  const std::string local = root.path("Local"), roaming = root.path("Roaming"),
                    temp = root.path("Temp");
  struct Case {
    std::map<KnownFolder, std::string> folders;
    std::string expected;
  };
  // The local folder wins when both are known. In the last case the local folder is an empty text,
  // which counts as missing, and no roaming folder is given, so the temporary folder is used.
  const Case cases[] = {
      {{{KnownFolder::LocalAppData, local}, {KnownFolder::RoamingAppData, roaming}},
       local + "\\Corvantix"},
      {{{KnownFolder::RoamingAppData, roaming}, {KnownFolder::Temp, temp}},
       roaming + "\\Corvantix"},
      {{{KnownFolder::LocalAppData, ""}, {KnownFolder::Temp, temp + "\\deep"}},
       temp + "\\deep\\Corvantix"},
  };
  // The context's own folders are set aside and put back at the end, so the root is torn down with
  // the folders it was built with.
  std::unique_ptr<platform::KnownFolders> kept = std::move(root.ctx().folders);
  for (const Case& c : cases) {
    root.ctx().folders = std::make_unique<testing::FixedFolders>(c.folders);
    EXPECT_EQ(running_apps_data_dir(root.ctx()), c.expected);
    // Asking for the path is enough to create the folder, in the last case together with its
    // missing parent "deep".
    EXPECT_TRUE(root.ctx().fs->exists(c.expected)) << c.expected;
  }
  root.ctx().folders = std::move(kept);
}

}  // namespace
}  // namespace corvantix::performance
