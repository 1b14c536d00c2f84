// The registry, content and duplicates engines end to end: a user module saved through
// the command driver (a child process) and scanned there. Linux only: the child's C:
// and registry are the test's own stand-in root only there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/driver_harness.h"
#include "platform/registry.h"
#include "support/temp_root.h"
#include "support/test_paths.h"
#include "wire/json.h"
#include "wire/writer.h"

namespace corvantix {
namespace {

using namespace std::chrono_literals;
using testing::TempRoot;
using wire::Json;

constexpr const char* kSkipReason =
    "the driver child sees the test's own drive and registry only in the Linux stand-in";

#ifndef _WIN32
// Reads the whole fixture as raw bytes, so line ends reach the caller unchanged. A file that
// cannot be opened gives an empty string, not an error here.
std::string fixture_text(const std::string& name) {
  std::ifstream in(::corvantix::testing::fixtures_dir() + "/engines_e2e/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The manifest travels as a JSON string inside the request, not as a nested object, so wire::quote
// has to escape it and supply the surrounding quotes.
std::string save_request(int id, const std::string& manifest_json) {
  return "{\"id\":" + std::to_string(id) +
         ",\"cmd\":\"save_user_module\",\"args\":{\"manifestJson\":" + wire::quote(manifest_json) +
         "}}";
}

// A comma goes before each id but the first, so ids a and b give ["a","b"], and no ids give [].
std::string scans_request(int id, const std::vector<std::string>& module_ids) {
  std::string list;
  for (const std::string& m : module_ids) list += (list.empty() ? "" : ",") + wire::quote(m);
  return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"run_scans\",\"args\":{\"moduleIds\":[" +
         list + "]}}";
}

// Saves each manifest (which reloads the catalogue) and then scans them all in one
// synchronous call; answers the scan results by module id.
std::map<std::string, Json> save_and_scan(TempRoot& root, const std::vector<std::string>& manifests,
                                          const std::vector<std::string>& module_ids) {
  std::vector<std::string> requests;
  // Saves take the ids from 1 up and the scan takes the next one: with two manifests the saves are
  // 1 and 2 and the scan is 3. The scan has to be the last request, because it names modules that
  // exist only once they are saved.
  int id = 0;
  for (const std::string& m : manifests) requests.push_back(save_request(++id, m));
  const int scan_id = ++id;
  requests.push_back(scans_request(scan_id, module_ids));
  testing::ChildRun run = testing::run_driver_child(root, requests);
  // The checks here are EXPECT_ and not ASSERT_, since a fatal assertion cannot be used in a
  // function that returns a value.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::map<std::string, Json> results;
  for (const std::string& line : run.out) {
    const Json reply = Json::parse(line);
    EXPECT_TRUE(reply.contains("ok")) << line;
    // Save replies are only checked for "ok". A scan reply without it is passed over, and the
    // count below then fails too.
    if (reply.at("id") != scan_id || !reply.contains("ok")) continue;
    for (const Json& result : reply.at("ok")) {
      results[result.at("module_id").get<std::string>()] = result;
    }
  }
  // Results are keyed by module id, so their order in the reply does not matter, but a module that
  // is missing or reported twice under one id makes the count fall short.
  EXPECT_EQ(results.size(), module_ids.size());
  return results;
}

// Sorting makes the comparison independent of the order in which an engine reports its items;
// callers must sort the expected list as well.
std::vector<std::string> sorted_paths(const Json& result) {
  std::vector<std::string> out;
  for (const Json& item : result.at("items")) out.push_back(item.at("path").get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}

#endif

TEST(EnginesEndToEnd, RegistryRuleFindsTheValuesByNameAndTheKeysBelowItsKey) {
#ifdef _WIN32
  GTEST_SKIP() << kSkipReason;
#else
  TempRoot root;
  // The registry is filled under the same root the child is given, so this has to happen before
  // save_and_scan starts the child.
  Status loaded = platform::linux_standin::make_registry(root.host_root())
                      ->import_reg(fixture_text("traces.reg"));
  ASSERT_TRUE(loaded) << loaded.error();
  const std::string key = "Software\\CorvantixE2E\\Traces";
  const std::string values = R"({"id":"e2e-reg-values","name":"Recent values","engine":"registry",
      "registry":{"hive":"HKCU","keyPath":)" +
                             wire::quote(key) +
                             R"(,"recursive":true,"valueNamePattern":"^Recent"}})";
  // Without a valueNamePattern the rule reports keys instead of values. The hive is written in its
  // long form here, yet the expected paths below begin with the short HKCU.
  const std::string keys = R"({"id":"e2e-reg-keys","name":"Trace keys","engine":"registry",
      "registry":{"hive":"HKEY_CURRENT_USER","keyPath":)" +
                           wire::quote(key) + R"(,"recursive":true}})";

  std::map<std::string, Json> results =
      save_and_scan(root, {values, keys}, {"e2e-reg-values", "e2e-reg-keys"});

  std::vector<std::string> found;
  for (const Json& item : results["e2e-reg-values"].at("items")) {
    found.push_back(item.at("path").get<std::string>() + "|" +
                    item.at("value_name").get<std::string>());
  }
  std::sort(found.begin(), found.end());
  const std::string at = "HKCU\\" + key;
  // In byte order "\" (0x5C) comes before "|" (0x7C), so the value in Sub sorts ahead of the one
  // in the rule's own key. Value mode does include that key.
  EXPECT_EQ(found, (std::vector<std::string>{at + "\\Sub|RecentB", at + "|RecentA"}));

  // Key mode reports the keys below the rule's key, never that key itself.
  EXPECT_EQ(sorted_paths(results["e2e-reg-keys"]),
            (std::vector<std::string>{at + "\\Sub", at + "\\Sub\\Deep"}));
  for (const Json& item : results["e2e-reg-keys"].at("items")) {
    EXPECT_TRUE(item.at("value_name").is_null()) << item.dump();
  }
#endif
}

TEST(EnginesEndToEnd, ContentRuleFindsTheMatchingTextFilesAndSkipsBinaryOnes) {
#ifdef _WIN32
  GTEST_SKIP() << kSkipReason;
#else
  TempRoot root;
  struct File {
    const char* relative;
    std::string content;
    bool expected;
  };
  // The explicit lengths keep the NUL bytes: 8 + 2 + 6 = 16 and 8 + 1 + 4 = 13. Without them each
  // string would end after "password". The capitals row shows that the pattern is matched
  // case-sensitively, and the last row that a single NUL still counts as text.
  const std::vector<File> files = {
      {"notes\\a.txt", "user=me\npassword=hunter2\n", true},
      {"notes\\sub\\b.log", "line one\nthe password is here\n", true},
      {"notes\\c.txt", "nothing to see\n", false},
      {"notes\\sub\\upper.txt", "PASSWORD in capitals\n", false},
      // The pattern is there, but two NUL bytes make it a binary file.
      {"notes\\blob.dat", std::string("password\0\0binary", 16), false},
      {"notes\\sub\\one-nul.txt", std::string("password\0text", 13), true},
  };
  std::vector<std::string> expected;
  for (const File& f : files) {
    const std::string path = root.write(f.relative, f.content);
    if (f.expected) expected.push_back(path);
  }
  std::sort(expected.begin(), expected.end());
  const std::string manifest = R"({"id":"e2e-content","name":"Secrets","engine":"content",
      "content":{"paths":[)" + wire::quote(root.path("notes")) +
                               R"(],"pattern":"password"}})";

  std::map<std::string, Json> results = save_and_scan(root, {manifest}, {"e2e-content"});

  const Json& result = results["e2e-content"];
  EXPECT_EQ(sorted_paths(result), expected);
  // The total has to equal the sum over the reported items, so files that were skipped must not
  // add to it.
  std::uint64_t total = 0;
  for (const Json& item : result.at("items")) total += item.at("size").get<std::uint64_t>();
  EXPECT_EQ(result.at("total_size"), total);
#endif
}

TEST(EnginesEndToEnd, DuplicatesModuleReportsEachGroupKeepingItsNewestCopy) {
#ifdef _WIN32
  GTEST_SKIP() << kSkipReason;
#else
  TempRoot root;
  platform::Context& ctx = root.ctx();
  const auto base = std::chrono::time_point_cast<platform::FileTime::duration>(
      std::chrono::sys_days(std::chrono::year(2024) / 1 / 1));
  auto seed = [&](const std::string& relative, const std::string& content, int day) {
    const std::string path = root.write(relative, content);
    // Each copy gets a fixed time a whole number of days after the base, because files written one
    // after another would be too close in age to tell apart. Both times are set alike.
    const platform::FileTime t = base + 24h * day;
    EXPECT_TRUE(ctx.fs->set_times(path, t, t).ok()) << path;
    return path;
  };
  // Group A has ages 1 and 5, so the day 5 copy is the keeper; group B has 2, 3 and 9, so day 9
  // is.
  const std::string a_old = seed("dups\\a1.bin", "content of group A", 1);
  const std::string a_new = seed("dups\\sub\\a2.bin", "content of group A", 5);
  const std::string b_mid = seed("dups\\b1.bin", "bytes of group B, longer", 3);
  const std::string b_old = seed("dups\\sub\\deep\\b2.bin", "bytes of group B, longer", 2);
  const std::string b_new = seed("dups\\sub\\b3.bin", "bytes of group B, longer", 9);
  // Same size as group A, other bytes: no copy of anything.
  seed("dups\\lonely.bin", "content of group Z", 4);
  seed("dups\\tiny.txt", "x", 1);
  const std::string manifest = R"({"id":"e2e-dups","name":"Copies","engine":"duplicates",
      "duplicates":{"paths":[)" +
                               wire::quote(root.path("dups")) + R"(],"minSizeBytes":2}})";

  std::map<std::string, Json> results = save_and_scan(root, {manifest}, {"e2e-dups"});

  // Group name -> "path<keeper" of each reported copy, oldest first.
  std::map<std::string, std::vector<std::string> > groups;
  for (const Json& item : results["e2e-dups"].at("items")) {
    // Members stay in the order reported, so this also checks the order by age: b2 (day 2) must
    // come before b1 (day 3), although b1 sorts first by path.
    groups[item.at("group").get<std::string>()].push_back(
        item.at("path").get<std::string>() + "<" + item.at("meta").at("keeper").get<std::string>());
  }
  std::vector<std::vector<std::string> > found;
  for (auto& [name, members] : groups) {
    // Only the prefix of the name is checked. Groups are compared by their members, so either
    // group may carry either number.
    EXPECT_EQ(name.rfind("Duplicate group #", 0), 0u) << name;
    found.push_back(members);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::vector<std::string> > expected = {
      {a_old + "<" + a_new},
      {b_old + "<" + b_new, b_mid + "<" + b_new},
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
#endif
}

}  // namespace
}  // namespace corvantix
