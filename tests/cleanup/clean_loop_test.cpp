// The scan-and-clean loop through the command driver as a child process, on the test's
// own stand-in drive: a scan finds seeded junk, delete_items recycles exactly what it
// found, the audit log tells each move, and the next scan finds nothing; protected
// places are refused in each spelling; a registry value goes after its backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cleanup/path_safety.h"
#include "commands/driver_harness.h"
#include "common/data_dir.h"
#include "core/winpath.h"
#include "fixtures/registry/test_registry.h"
#include "fixtures/scan/scan_fixture.h"
#include "platform/random.h"
#include "support/test_paths.h"
#include "wire/json.h"
#include "wire/writer.h"
#ifndef _WIN32
#include "platform/linux/standin.h"
#endif

namespace corvantix::cleanup {
namespace {

using namespace std::chrono_literals;
using testing::ChildRun;
using testing::TempRoot;
using wire::Json;

// The replies of one child by id; the child's own lines that are no reply fail the test.
std::map<std::uint64_t, Json> replies(const ChildRun& run) {
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::map<std::uint64_t, Json> out;
  for (const std::string& line : run.out) {
    auto message = wire::parse_json(line);
    EXPECT_TRUE(message) << line;
    // A line that fails to parse has already been marked by the check above. Parsed messages
    // without a numeric id, such as events, are passed over. The null test must stay first, as the
    // other two look into the message.
    if (!message || !message->contains("id") || !message->at("id").is_number()) continue;
    const auto id = message->at("id").get<std::uint64_t>();
    // A second reply with the same id would replace the first one.
    out[id] = std::move(*message);
  }
  return out;
}

// The answer of a one-call child; the call's "ok" value (null when it failed).
Json call(TempRoot& root, const std::string& name, const Json& args) {
  // The child gets a single request, so the fixed id 1 is enough to find its answer.
  const Json request = {{"id", 1}, {"cmd", name}, {"args", args}};
  std::map<std::uint64_t, Json> got = replies(testing::run_driver_child(root, {request.dump()}));
  // Indexing the map adds an empty value when no reply came, so a missing answer is reported by
  // this check instead of throwing.
  EXPECT_TRUE(got[1].contains("ok")) << name << ": " << got[1].dump();
  return got[1].contains("ok") ? got[1].at("ok") : Json();
}

// The items of a system-junk scan in a child that loads the catalogue first (the scan
// of the same child waits for it, being synchronous after it).
Json scan_system_junk(TempRoot& root) {
  std::map<std::uint64_t, Json> got = replies(testing::run_driver_child(
      root, {R"({"id":1,"cmd":"list_modules"})",
             R"({"id":2,"cmd":"run_scans","args":{"moduleIds":["system-junk"]}})"}));
  EXPECT_TRUE(got[2].contains("ok")) << got[2].dump();
  // One module was asked for, so one result is expected. In any other case the caller gets an
  // empty array and can go on without a check of its own.
  if (!got[2].contains("ok") || got[2].at("ok").size() != 1) return Json::array();
  return got[2].at("ok").at(0).at("items");
}

// The limit lies far above what these tests write, so the answer holds the whole log, newest
// first.
Json audit_entries(TempRoot& root) {
  return call(root, "audit_log_read", {{"limit", 1000}, {"offset", 0}}).value("entries", Json());
}

// Reads the log file itself and not through audit_log_read, because that command answers with its
// own key order and would hide the order on disk. An unreadable file gives no lines.
std::vector<std::string> audit_file_lines(TempRoot& root) {
  const std::string log = winpath::join(data_dir(root.ctx()).value_or(""), "audit.log");
  auto text = root.ctx().fs->read_file(log);
  if (!text) return {};
  std::vector<std::string> lines = split_collect(*text, '\n');
  // The log ends with a newline, so splitting leaves an empty piece at the end. It is dropped to
  // make the size equal the number of log lines.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A folder of its own in the stand-in's %TEMP%, which system-junk scans.
std::string seeded_temp_folder(TempRoot& root) {
  const std::optional<std::string> temp = root.ctx().env->get("TEMP");
  EXPECT_TRUE(temp.has_value());
  // Just builds the path and creates nothing. The random part keeps the folder apart from whatever
  // else lies in the temp folder.
  return temp.value_or("C:\\Temp") + "\\loop-" + platform::uuid_v4(*root.ctx().random);
}

TEST(CleanLoop, ScanThenDeleteItemsRecyclesWhatWasFoundAndTheNextScanFindsNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "the Recycle Bin move is a stub under Wine; the loop runs on the stand-in drive";
#else
  TempRoot root;
  platform::Context& ctx = root.ctx();
  const std::string folder = seeded_temp_folder(root);
  // Ten days back, against one hour for the file that must stay. The age is what separates the two
  // groups, since both have junk-like names and lie in the same folder.
  const auto old = std::chrono::floor<std::chrono::seconds>(ctx.clock->now() - 24h * 10);
  // This map is the expected value for all later steps: the scan's paths, the reply's bytes, the
  // bin's records and the audit lines. The sizes all differ, so a size booked on the wrong file
  // shows.
  const std::map<std::string, std::uint64_t> junk = {{folder + "\\a.tmp", 5000},
                                                     {folder + "\\sub\\b.log", 3000},
                                                     {folder + "\\sub\\deep\\c.bin", 4000}};
  for (const auto& [path, size] : junk) testing::seed_file(root, path, size, old);
  const std::string kept = folder + "\\fresh.tmp";  // too young for the module
  testing::seed_file(root, kept, 9000, ctx.clock->now() - 1h);

  const Json found = scan_system_junk(root);
  // The count must match exactly: fresh.tmp or a stray file in the scanned folders would make it
  // four or more.
  ASSERT_EQ(found.size(), junk.size()) << found.dump();
  Json requests = Json::array();
  for (const Json& item : found) {
    // The scan answers with "value_name" but the delete request takes "valueName", so an item
    // cannot be sent back unchanged.
    requests.push_back({{"path", item.at("path")},
                        {"kind", item.at("kind")},
                        {"valueName", item.at("value_name")}});
  }

  const Json results = call(root, "delete_items", {{"items", requests}});
  ASSERT_EQ(results.size(), found.size()) << results.dump();
  // Results come in the order of the requests, which were built in the order of the scan, so the
  // same index means the same file in both lists. The scan's own order is left open, hence the
  // lookup by path.
  for (std::size_t i = 0; i < results.size(); ++i) {
    const std::string path = found[i].at("path").get<std::string>();
    ASSERT_EQ(junk.count(path), 1u) << path;
    EXPECT_EQ(results[i],
              Json({{"path", path}, {"ok", true}, {"error", nullptr}, {"bytes", junk.at(path)}}));
    EXPECT_FALSE(ctx.fs->exists(path)) << path;
  }
  EXPECT_TRUE(ctx.fs->exists(kept));

  // In the stand-in Recycle Bin: each item beside its index record.
  auto users = ctx.fs->list_dir("C:\\$Recycle.Bin");
  ASSERT_TRUE(users);
  // One user folder is expected in the bin, and its name is read from the listing instead of being
  // assumed.
  ASSERT_EQ(users->size(), 1u);
  const std::string bin = "C:\\$Recycle.Bin\\" + users->front().name;
  auto entries = ctx.fs->list_dir(bin);
  ASSERT_TRUE(entries);
  std::map<std::string, std::uint64_t> recorded;
  for (const auto& entry : *entries) {
    // Walks the index records alone. The moved files are reached from them through their shared
    // ending.
    if (entry.name.rfind("$I", 0) != 0) continue;
    auto record = wire::parse_json(ctx.fs->read_file(winpath::join(bin, entry.name)).value_or(""));
    ASSERT_TRUE(record) << entry.name;
    const std::string original = record->at("originalPath").get<std::string>();
    recorded[original] = record->at("size").get<std::uint64_t>();
    // The index file and the content differ in the second character: "$Iabc.tmp" belongs to
    // "$Rabc.tmp", so the first two characters are replaced and the rest is kept.
    auto moved = ctx.fs->stat(winpath::join(bin, "$R" + entry.name.substr(2)));
    ASSERT_TRUE(moved) << entry.name;
    EXPECT_EQ(moved->size, junk.count(original) ? junk.at(original) : 0) << original;
  }
  EXPECT_EQ(recorded, junk);
  // Two entries for each of the three files, six in all. Together with the map comparison this
  // rules out a record without its content and the reverse.
  EXPECT_EQ(entries->size(), 2 * junk.size());

  // One "recycle" line per item, its keys in alphabetical order in the file.
  const Json entries_read = audit_entries(root);
  ASSERT_EQ(entries_read.size(), junk.size()) << entries_read.dump();
  std::set<std::string> targets;
  for (const Json& entry : entries_read) {
    EXPECT_EQ(entry.at("action"), "recycle");
    EXPECT_EQ(entry.at("ok"), true);
    EXPECT_TRUE(entry.at("error").is_null());
    const std::string target = entry.at("target").get<std::string>();
    // An unknown target falls back to 0 instead of throwing from the map, so the failure message
    // can name it.
    EXPECT_EQ(entry.at("bytes"), junk.count(target) ? junk.at(target) : 0) << target;
    targets.insert(target);
  }
  // The set drops duplicates, so a file logged twice with another one missing fails here even
  // though the entry count would be right.
  EXPECT_EQ(targets.size(), junk.size());
  const std::vector<std::string> lines = audit_file_lines(root);
  ASSERT_EQ(lines.size(), junk.size());
  for (const std::string& line : lines) {
    auto parsed = wire::parse_json(line);
    ASSERT_TRUE(parsed) << line;
    std::vector<std::string> keys;
    for (const auto& [key, value] : parsed->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"action", "bytes", "error", "ok", "target", "ts"}))
        << line;
  }

  // The folder still holds fresh.tmp, so an empty answer also shows that the young file is still
  // left out.
  EXPECT_EQ(scan_system_junk(root), Json::array());
#endif
}

TEST(CleanLoop, AScanOffersNothingThatRemovalRefusesSoCleaningAllOfItSucceeds) {
#ifdef _WIN32
  GTEST_SKIP() << "the Recycle Bin move is a stub under Wine; the loop runs on the stand-in drive";
#else
  TempRoot root;
  platform::Context& ctx = root.ctx();
  const std::string folder = seeded_temp_folder(root);
  const auto old = std::chrono::floor<std::chrono::seconds>(ctx.clock->now() - 24h * 10);
  const std::string junk = folder + "\\setup-1.tmp";
  // The junk and the Windows files get the same age, so age cannot be the reason why the latter
  // are missing from the scan.
  testing::seed_file(root, junk, 1500, old);
  // Found by the module's %SystemRoot% folders, and refused by path safety there.
  const std::vector<std::string> refused = {"C:\\Windows\\Temp\\cbs-old.log",
                                            "C:\\Windows\\Prefetch\\APP.EXE-1234.pf",
                                            "C:\\Windows\\Logs\\CBS\\CBS.log"};
  for (const std::string& path : refused) testing::seed_file(root, path, 6000, old);

  const Json found = scan_system_junk(root);
  std::vector<std::string> paths;
  Json requests = Json::array();
  for (const Json& item : found) {
    paths.push_back(item.at("path").get<std::string>());
    // No "valueName" is sent this time. The key may be left out for items that are no registry
    // values.
    requests.push_back({{"path", item.at("path")}, {"kind", item.at("kind")}});
  }
  // Compares the whole list: the temp file has to be offered, and none of the three paths under
  // the Windows folder may be.
  EXPECT_EQ(paths, std::vector<std::string>{junk});

  const Json results = call(root, "delete_items", {{"items", requests}});
  ASSERT_EQ(results.size(), found.size()) << results.dump();
  // With refused paths already kept out by the scan, no request of a "clean everything" run may
  // fail. The loop after it confirms that the Windows files were left in place.
  for (const Json& result : results) EXPECT_EQ(result.at("ok"), true) << result.dump();
  for (const std::string& path : refused) EXPECT_TRUE(ctx.fs->exists(path)) << path;
#endif
}

TEST(CleanLoop, ProtectedPlacesAreRefusedInEverySpellingAndNothingMoves) {
#ifdef _WIN32
  GTEST_SKIP() << "the link into the Windows folder is made on the stand-in drive";
#else
  TempRoot root;
  platform::Context& ctx = root.ctx();
  const std::string folder = seeded_temp_folder(root);
  // The folder has to exist before the link can be made inside it.
  ASSERT_TRUE(ctx.fs->create_directories(folder));
  // Checked up front, as the test that System32 survives means nothing if it was never there.
  ASSERT_TRUE(ctx.fs->exists("C:\\Windows\\System32"));
  // A middle folder that is a link into C:\Windows: the text names the temp folder.
  std::filesystem::create_directory_symlink(
      platform::linux_standin::to_host(root.host_root(), "C:\\Windows"),
      platform::linux_standin::to_host(root.host_root(), folder + "\\shortcut"));
  const std::string through_link = folder + "\\shortcut\\System32";

  // Four spellings: the plain path, one that climbs from Users\x back to the drive root and down
  // into Windows, one without a drive, and one through the link. The first, second and fourth lead
  // to the Windows folder, so a comparison of the text alone would miss two of them.
  const std::vector<std::string> paths = {"C:\\Windows\\System32", "C:\\Users\\x\\..\\..\\Windows",
                                          "Windows\\System32", through_link};
  // Runs parallel to the paths by index. The relative path is refused for being relative, before
  // its meaning could matter.
  const std::vector<std::string> texts = {path_refusal_text(PathRefusal::UnderSystemRoot),
                                          path_refusal_text(PathRefusal::UnderSystemRoot),
                                          path_refusal_text(PathRefusal::RelativePath),
                                          path_refusal_text(PathRefusal::UnderSystemRoot)};
  Json requests = Json::array();
  for (const std::string& path : paths) requests.push_back({{"path", path}});

  const Json results = call(root, "delete_items", {{"items", requests}});
  ASSERT_EQ(results.size(), paths.size()) << results.dump();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The answer repeats the path as it was sent, not the place it resolves to, so the caller can
    // match results to its own list.
    EXPECT_EQ(results[i].at("path"), paths[i]);
    EXPECT_EQ(results[i].at("ok"), false) << paths[i];
    EXPECT_EQ(results[i].at("error"), texts[i]) << paths[i];
  }

  const Json entries = audit_entries(root);
  ASSERT_EQ(entries.size(), paths.size()) << entries.dump();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Requests are logged in order but read back newest first. With four entries, i = 0 looks at
    // index 3 and i = 3 at index 0.
    const Json& entry = entries[paths.size() - 1 - i];  // newest first
    EXPECT_EQ(entry.at("action"), "recycle-refused");
    EXPECT_EQ(entry.at("target"), paths[i]);
    EXPECT_EQ(entry.at("ok"), false);
    EXPECT_EQ(entry.at("error"), texts[i]);
  }
  EXPECT_TRUE(ctx.fs->exists("C:\\Windows\\System32"));
  EXPECT_TRUE(ctx.fs->exists(through_link));
  // The bin folder is missing until something is moved, so its absence shows that no refused item
  // got that far.
  EXPECT_FALSE(ctx.fs->exists("C:\\$Recycle.Bin"));
#endif
}

TEST(CleanLoop, ARegistryValueGoesAfterItsBackupAndImportingTheBackupBringsItBack) {
  TempRoot root;
  testing::TestRegistry registry(root);
  ASSERT_TRUE(registry.load(testing::read_fixture("removal/app_settings.reg")));
  const std::string key = "HKCU\\" + registry.base();
  // Opens the key anew on each call, so it sees what the child process has changed in the
  // meantime. A key that does not open, a failed read and a missing value all come back as
  // nullopt.
  auto value = [&](const std::string& name) -> std::optional<platform::RegistryValue> {
    auto opened =
        registry.registry().open_key(platform::RegistryHive::current_user, registry.base());
    if (!opened) return std::nullopt;
    return (*opened)->value(name).value_or(std::nullopt);
  };
  // Kept for the last check, where the restored value must equal this one in full and not merely
  // exist.
  const auto before = value("Bar Baz");
  ASSERT_EQ(before, platform::registry_text_value("Bar Baz", "remove me"));

  const Json request = {{"path", key}, {"kind", "registry-value"}, {"valueName", "Bar Baz"}};
  const Json results = call(root, "delete_items", {{"items", Json::array({request})}});
  // The path in the answer joins key and value name with two backslashes, written as four in the
  // source. A registry value frees no disk space that is counted, so bytes is 0.
  ASSERT_EQ(results,
            Json::array({Json{
                {"path", key + "\\\\Bar Baz"}, {"ok", true}, {"error", nullptr}, {"bytes", 0}}}))
      << results.dump();
  EXPECT_FALSE(value("Bar Baz").has_value());
  // The neighbour in the same key must survive: the request removes one value, not the key.
  EXPECT_EQ(value("Keep"), platform::registry_number_value("Keep", 7));

  // "YYYYMMDD-HHMMSS-" and the key and value with "_" for everything else.
  std::string flat = key + "__Bar Baz";
  for (char& c : flat) {
    // The two backslashes and the space each become "_", so "\\Bar Baz" ends as "__Bar_Baz". The
    // cast is needed because isalnum is undefined for negative char values.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  const std::string folder = winpath::join(data_dir(root.ctx()).value_or(""), "registry-backups");
  auto files = root.ctx().fs->list_dir(folder);
  ASSERT_TRUE(files) << folder;
  std::string backup;
  for (const auto& file : *files) {
    const std::string& name = file.name;
    // The stamp takes 16 characters: eight for the date, a dash, six for the time and another
    // dash. The ending ".reg" adds 4. The length test has to come first, as it keeps the substr
    // and the fixed positions after it within the name.
    if (name.size() == 16 + flat.size() + 4 && name.substr(16) == flat + ".reg" && name[8] == '-' &&
        name[15] == '-' &&
        std::all_of(name.begin(), name.begin() + 8, [](char c) { return std::isdigit(c); })) {
      backup = winpath::join(folder, name);
    }
  }
  ASSERT_FALSE(backup.empty()) << "no backup named *-" << flat << ".reg in " << folder;

#ifdef _WIN32
  platform::ProcessSpec spec;
  spec.program = root.ctx().processes->system_program("reg.exe");
  spec.args = {"import", backup};
  auto imported = root.ctx().processes->run(spec);
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->exit_code, 0) << imported->err;
#else
  auto bytes = root.ctx().fs->read_file(backup);
  ASSERT_TRUE(bytes);
  ASSERT_TRUE(static_cast<const platform::linux_standin::EmulatedRegistry&>(registry.registry())
                  .import_reg(*bytes));
#endif
  // Closes the circle: the backup has to hold the name, type and data of the value for this to
  // match.
  EXPECT_EQ(value("Bar Baz"), before);
}

}  // namespace
}  // namespace corvantix::cleanup
