// Removal of found items: the path-safety checks before and after resolving the folders,
// what the Recycle Bin is handed, the results and one audit line per item.
#include "cleanup/removal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cleanup/cleanup_fixture.h"
#include "cleanup/path_safety.h"
#include "support/fake_volumes.h"
#include "wire/json.h"

namespace corvantix::cleanup {
namespace {

using testing::CleanupRoot;
using testing::InProcessLocks;
using testing::RecordingBin;

class Removal : public ::testing::Test {
 protected:
  // The bin is built from root_, which works because root_ is declared before it. The declaration
  // order below must stay as it is.
  Removal() : bin_(root_.ctx(), root_.path("holding")) {}

  // Put together anew for each call, so a test may replace a part of the context, such as the
  // volumes or the shell, right up to the removal it wants to observe.
  RemovalPorts ports() { return RemovalPorts{root_.ctx(), bin_, locks_}; }

  // (action, target, bytes, ok, error or "null") of each audit line.
  std::vector<std::string> audit() {
    // Unlike the registry tests, these lines carry the byte count, because the size matters here:
    // a removed file of 1234 bytes reads "recycle <path> 1234 ok null". An error of null is
    // written out as the word, so that every line has the same fields.
    std::vector<std::string> out;
    for (const std::string& line : root_.audit_lines()) {
      auto v = wire::parse_json(line);
      EXPECT_TRUE(v) << line;
      if (!v) continue;
      out.push_back(v->at("action").get<std::string>() + " " + v->at("target").get<std::string>() +
                    " " + std::to_string(v->at("bytes").get<std::uint64_t>()) + " " +
                    (v->at("ok").get<bool>() ? "ok" : "failed") + " " +
                    (v->at("error").is_null() ? "null" : v->at("error").get<std::string>()));
    }
    return out;
  }

  // Gives the resolved spelling of a folder that must exist. The test folder's own path may
  // resolve to another spelling, so what the bin was handed has to be compared with this and not
  // with the path as written.
  std::string canonical(const std::string& path) {
    auto resolved = root_.ctx().fs->canonical(path);
    EXPECT_TRUE(resolved) << path;
    return resolved.value_or("");
  }

  CleanupRoot root_;
  InProcessLocks locks_;
  RecordingBin bin_;
};

TEST_F(Removal, AFileGoesToTheRecycleBinWithItsSizeAndOneAuditLine) {
  const std::string file = root_.write("junk\\cache.tmp", std::string(1234, 'j'));
  const DeleteResult result = recycle_path(ports(), file);
  EXPECT_EQ(result, (DeleteResult{file, true, std::nullopt, 1234}));
  // Compared as whole text, which fixes the order of the fields and that a missing error is
  // written as null and not left out.
  EXPECT_EQ(wire::encode(result),
            "{\"path\":" + wire::quote(file) + ",\"ok\":true,\"error\":null,\"bytes\":1234}");
  // Only the parent folder is resolved, and the last name is then added back. Resolving the full
  // path would follow a link in the last place and hand over its target.
  EXPECT_EQ(bin_.handed(),
            std::vector<std::string>{winpath::join(canonical(root_.path("junk")), "cache.tmp")});
  EXPECT_FALSE(root_.ctx().fs->exists(file));
  EXPECT_EQ(audit(), std::vector<std::string>{"recycle " + file + " 1234 ok null"});
}

TEST_F(Removal, TheBinIsHandedTheResolvedFolderAndTheLastNameAsWritten) {
  // The file inside a\b is there so that the folder exists when the path below steps into it and
  // out again.
  root_.write("a\\b\\keep.txt", "k");
  const std::string file = root_.write("a\\c.txt", "cc");
  // Folding b\.. and dropping the trailing backslash leaves a\c.txt. The bin must receive that
  // form, with the folder in its resolved spelling.
  const std::string spelled = root_.path("a\\b\\..\\c.txt\\");
  const DeleteResult result = recycle_path(ports(), spelled);
  EXPECT_TRUE(result.ok) << result.error.value_or("");
  EXPECT_EQ(result.path, spelled);  // the result and the audit name the path as given
  EXPECT_EQ(bin_.handed(),
            std::vector<std::string>{winpath::join(canonical(root_.path("a")), "c.txt")});
  EXPECT_FALSE(root_.ctx().fs->exists(file));
}

TEST_F(Removal, RefusedPathsAreNeitherHandedToTheBinNorTouched) {
  struct Case {
    std::string path;
    std::string error;
  };
  // The row with two ".." steps shows that the text is folded before it is compared:
  // C:\Users\x\..\..\Windows becomes C:\Windows. The last row lies inside the test's own folder,
  // so the profile rule depends on the end of the path and not on a real user profile.
  const Case cases[] = {
      {"", "refused: empty path"},
      {"C:\\Windows\\System32", "refused: under %SystemRoot%"},
      {"C:\\Users\\x\\..\\..\\Windows", "refused: under %SystemRoot%"},
      {"Windows\\System32", path_refusal_text(PathRefusal::RelativePath)},
      {"C:\\", "refused: drive root"},
      {root_.path("AppData\\Local"), path_refusal_text(PathRefusal::CriticalProfileFolder)},
  };
  std::vector<std::string> want_audit;
  for (const Case& c : cases) {
    const DeleteResult result = recycle_path(ports(), c.path);
    EXPECT_FALSE(result.ok) << c.path;
    EXPECT_EQ(result.error, c.error) << c.path;
    EXPECT_EQ(result.path, c.path);
    // The byte count is taken from the result, because some of these paths may exist on the
    // machine that runs the test. What matters is that result and audit agree and that the action
    // is "recycle-refused".
    want_audit.push_back("recycle-refused " + c.path + " " + std::to_string(result.bytes) +
                         " failed " + c.error);
  }
  EXPECT_TRUE(bin_.handed().empty());
  EXPECT_EQ(audit(), want_audit);
}

TEST_F(Removal, ARefusedFileStillReportsItsSize) {
  // A path ending in AppData\Roaming is a protected profile folder wherever it lies. It is created
  // first, so the size is asked of something that exists, and a folder counts 0 bytes.
  const std::string folder = root_.path("AppData\\Roaming");
  ASSERT_TRUE(root_.ctx().fs->create_directories(folder));
  const DeleteResult result = recycle_path(ports(), folder);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.bytes, 0u);  // a folder's own entry
  ASSERT_TRUE(root_.ctx().fs->exists(folder));
}

TEST_F(Removal, ANetworkDriveAsTheVolumesPortReportsItIsRefused) {
  // The answers per drive are kept for the life of the process: every test that asks V:
  // has it remote.
  root_.ctx().volumes = std::make_unique<testing::FakeVolumes>(
      std::map<char, testing::FakeDrive>{{'V', {platform::DriveType::remote}}});
  // Neither the drive nor the file has to exist: the answer of the volumes port for the letter is
  // enough to refuse the path before anything is handed over.
  const DeleteResult result = recycle_path(ports(), "V:\\share\\file.txt");
  EXPECT_EQ(result.error, "refused: UNC / network path");
  EXPECT_TRUE(bin_.handed().empty());
}

TEST_F(Removal, FailuresAfterTheCheckAreAuditedAsRecycle) {
  const std::string missing = root_.path("gone.txt");
  const std::string orphan = root_.path("no\\such\\folder\\x.txt");
  // A missing file passes the path check and fails only afterwards, so its audit action is
  // "recycle". The action thus separates paths that were not allowed from removals that were
  // allowed and did not work.
  const DeleteResult not_there = recycle_path(ports(), missing);
  const DeleteResult no_parent = recycle_path(ports(), orphan);
  EXPECT_FALSE(not_there.ok);
  EXPECT_FALSE(no_parent.ok);
  // The error names the parent folder and not the file, because the folder is what gets resolved.
  // Only the start is compared, as the reason after the colon comes from the file system.
  EXPECT_EQ(no_parent.error->rfind("cannot resolve " + root_.path("no\\such\\folder") + ": ", 0),
            0u)
      << *no_parent.error;

  // The third argument is the error with which this bin answers. It stands for a removal that the
  // shell itself turned down after every check had passed.
  RecordingBin refusing(root_.ctx(), root_.path("holding"), "PerformOperations failed: nope");
  const std::string file = root_.write("kept.txt", "k");
  const DeleteResult refused = recycle_path({root_.ctx(), refusing, locks_}, file);
  // The size is read before the bin is asked, so the failed removal still reports the 1 byte of
  // the file. The bin's text arrives unchanged, both here and in the audit.
  EXPECT_EQ(refused, (DeleteResult{file, false, "PerformOperations failed: nope", 1}));
  EXPECT_TRUE(root_.ctx().fs->exists(file));

  const std::vector<std::string> lines = audit();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("recycle " + missing + " 0 failed ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("recycle " + orphan + " 0 failed cannot resolve", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "recycle " + file + " 1 failed PerformOperations failed: nope");
}

#ifndef _WIN32
// Links are made with the host's own calls in the stand-in root.
TEST_F(Removal, ALinkInAParentFolderIntoAProtectedFolderIsRefused) {
  root_.write("decoy.txt", "d");  // the test folder exists
  const std::string windows = "C:\\Windows";
  ASSERT_TRUE(root_.ctx().fs->write_file(windows + "\\victim.txt", "system file"));
  // The link sits in the test folder and leads to C:\Windows, so the written path looks harmless
  // and only its resolved folder shows the protected place.
  std::filesystem::create_directory_symlink(root_.native(windows), root_.native(root_.path("sys")));

  // The second name does not exist. Resolving the folder alone gives C:\Windows\not-there-yet.txt,
  // which is enough to refuse it, so the check must not depend on the file being present.
  for (const std::string name : {"victim.txt", "not-there-yet.txt"}) {
    const std::string through = root_.path("sys\\" + name);
    const DeleteResult result = recycle_path(ports(), through);
    EXPECT_EQ(result.error, "refused: under %SystemRoot%") << through;
  }
  // The link itself, as the last name, is refused as a link.
  EXPECT_EQ(recycle_path(ports(), root_.path("sys")).error, "refused: symlink or reparse point");
  EXPECT_TRUE(bin_.handed().empty());
  EXPECT_TRUE(root_.ctx().fs->exists(windows + "\\victim.txt"));
  // These refusals come in part from the check made after the folder was resolved. They are
  // audited as refusals all the same, unlike a folder that could not be resolved at all.
  for (const std::string& line : audit()) EXPECT_EQ(line.rfind("recycle-refused ", 0), 0u) << line;
}
#endif

TEST_F(Removal, DeletePathsTakesFoldersWhoseWholeSubtreeHoldsNoFile) {
  root_.write("full\\file.txt", "x");
  // A folder that contains only further folders counts as empty. The chain below does the same
  // with several levels and a branch, b and b2, so the search has to look into every branch before
  // it says yes.
  ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("nested\\empty-child")));
  ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("chain\\a\\b\\c")));
  ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("chain\\a\\b2")));
  // The only file lies four folders down. A check of the first level, or one that stops early,
  // would send the whole tree to the bin together with this file.
  root_.write("deep\\a\\b\\c\\late.txt", "x");
  ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("empty")));
  // Written in lower case to show that the protected name is recognised whatever its case. The
  // folder is empty and would otherwise be accepted.
  ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("x\\appdata")));
  const std::string file = root_.write("plain.txt", "p");
  // The expected results below are matched to this list by position. Accepted and rejected entries
  // are mixed, which shows that a rejected one does not stop those after it.
  const std::vector<std::string> paths = {root_.path("missing"), file,
                                          root_.path("full"),    root_.path("nested"),
                                          root_.path("empty"),   root_.path("x\\appdata"),
                                          root_.path("chain"),   root_.path("deep")};
  const std::vector<DeleteResult> want = {
      {paths[0], false, "path does not exist", 0},
      {paths[1], false, "delete_paths only accepts empty directories", 0},
      {paths[2], false, "directory is not empty", 0},
      {paths[3], true, std::nullopt, 0},
      {paths[4], true, std::nullopt, 0},
      {paths[5], false, path_refusal_text(PathRefusal::CriticalProfileFolder), 0},
      {paths[6], true, std::nullopt, 0},
      {paths[7], false, "directory is not empty", 0},
  };
  EXPECT_EQ(delete_paths(ports(), paths), want);
  for (std::size_t i : {3, 4, 6}) EXPECT_FALSE(root_.ctx().fs->exists(paths[i])) << paths[i];
  EXPECT_TRUE(root_.ctx().fs->exists(root_.path("deep\\a\\b\\c\\late.txt")));
  // Every call says why in the audit log, its own refusals included.
  const std::vector<std::string> lines = audit();
  ASSERT_EQ(lines.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    // The rejections that delete_paths makes itself, such as a folder that is not empty, are
    // logged as "recycle-refused" just like those of the path check. The error is searched for
    // within the line, so the text around it is left open.
    if (want[i].ok) {
      EXPECT_EQ(lines[i], "recycle " + paths[i] + " 0 ok null");
    } else {
      EXPECT_EQ(lines[i].rfind("recycle-refused " + paths[i] + " 0 ", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find(*want[i].error), std::string::npos) << lines[i];
    }
  }
  EXPECT_TRUE(delete_paths(ports(), {}).empty());
}

#ifndef _WIN32
TEST_F(Removal, DeletePathsKeepsAFolderWhoseSubtreeHoldsALink) {
  ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("links\\inner")));
  ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("target")));
  // The link leads to an empty folder, so following it would find no file. The link itself counts
  // as content, and the folder that holds it is kept.
  std::filesystem::create_directory_symlink(root_.native(root_.path("target")),
                                            root_.native(root_.path("links\\inner\\to")));
  EXPECT_EQ(delete_paths(ports(), {root_.path("links")}),
            (std::vector<DeleteResult>{{root_.path("links"), false, "directory is not empty", 0}}));
  EXPECT_TRUE(bin_.handed().empty());
}
#endif

TEST(DeleteRequestDecoding, ObjectAndArrayFormsAndKindSpellings) {
  struct Case {
    std::string json;
    std::optional<DeleteRequest> want;  // empty: the decoding fails
  };
  // The array form goes by position: path, kind, value name. A missing kind means file, and a
  // missing or null value name leaves the optional empty. The kind may be a string or an object
  // with one null member. Spellings are case-sensitive, so "Registry-Key" fails, as do a fourth
  // element and a request without a path. Unknown members of an object, such as "extra", are
  // ignored.
  const Case cases[] = {
      {R"({"path":"C:\\a"})", DeleteRequest{"C:\\a", {ItemKind::file}, std::nullopt}},
      {R"(["C:\\a"])", DeleteRequest{"C:\\a", {ItemKind::file}, std::nullopt}},
      {R"({"path":"HKCU\\X","kind":"registry-value","valueName":"V","extra":1})",
       DeleteRequest{"HKCU\\X", {ItemKind::registry_value}, "V"}},
      {R"(["HKCU\\X","registry-value",null])",
       DeleteRequest{"HKCU\\X", {ItemKind::registry_value}, std::nullopt}},
      {R"({"path":"id","kind":{"pnp-device":null}})",
       DeleteRequest{"id", {ItemKind::pnp_device}, std::nullopt}},
      {R"({"path":"rule","kind":"firewall-rule","valueName":null})",
       DeleteRequest{"rule", {ItemKind::firewall_rule}, std::nullopt}},
      {R"({"path":"k","kind":"Registry-Key"})", std::nullopt},
      {R"({"path":"k","kind":{"registry-key":1}})", std::nullopt},
      {R"(["a","file",null,"four"])", std::nullopt},
      {R"([])", std::nullopt},
      {R"({"kind":"file"})", std::nullopt},
  };
  for (const Case& c : cases) {
    auto decoded = wire::decode_text<DeleteRequest>(c.json);
    EXPECT_EQ(decoded.ok(), c.want.has_value()) << c.json << (decoded ? "" : decoded.error());
    // Both sides are needed before either is dereferenced. If the outcome differs from what the
    // row expects, the check above has already reported it.
    if (decoded && c.want) {
      EXPECT_EQ(*decoded, *c.want) << c.json;
    }
  }
}

TEST_F(Removal, DeleteItemsRoutesByKindAndAnswersOncePerItem) {
  const std::string file = root_.write("f.bin", "12345");
  // One request of each kind, in an order that the results and the audit lines must keep. The
  // registry value names "V", since a request of that kind without a name is turned away before it
  // reaches its routine.
  const std::vector<DeleteRequest> requests = {
      {file, {ItemKind::file}, std::nullopt},
      {"HKCU\\Software\\X", {ItemKind::registry_key}, std::nullopt},
      {"HKCU\\Software\\X", {ItemKind::registry_value}, "V"},
      {"USB\\VID_1", {ItemKind::pnp_device}, std::nullopt},
      {"Rule", {ItemKind::firewall_rule}, std::nullopt},
  };
  const std::vector<DeleteResult> results = delete_items(ports(), requests);
  ASSERT_EQ(results.size(), requests.size());
  EXPECT_EQ(results[0], (DeleteResult{file, true, std::nullopt, 5}));
  // The other kinds reach their own routines, which fail here (no such key, no
  // PowerShell, not elevated); their texts are those routines' tests' business.
  for (std::size_t i = 1; i < results.size(); ++i) {
    EXPECT_FALSE(results[i].ok);
    EXPECT_EQ(results[i].path, requests[i].path);
    EXPECT_TRUE(results[i].error.has_value() && !results[i].error->empty()) << i;
  }
  const std::vector<std::string> lines = audit();
  ASSERT_EQ(lines.size(), 5u);
  // The action at the start of the line tells which routine was reached. The words after "failed"
  // depend on the host, so only the prefix is compared.
  EXPECT_EQ(lines[1].rfind("reg-delete HKCU\\Software\\X 0 failed ", 0), 0u);
  EXPECT_EQ(lines[3].rfind("pnp-remove USB\\VID_1 0 failed ", 0), 0u);
  EXPECT_EQ(lines[4].rfind("firewall-rule-delete Rule 0 failed ", 0), 0u);

  // An empty list gives an empty answer and writes nothing, which the unchanged count of 5 lines
  // confirms.
  EXPECT_TRUE(delete_items(ports(), {}).empty());
  EXPECT_EQ(audit().size(), 5u);
}

TEST_F(Removal, ConsecutiveFirewallRulesShareOnePowerShellRun) {
  // Each line of the output is a rule's position within its run, a tab and the outcome: 0 stands
  // for "a" and 1 for "b".
  auto shell = std::make_unique<testing::RecordedPowerShell>(
      platform::ProcessOutput{0, "0\tremoved\r\n1\tremoved\r\n", {}});
  const testing::RecordedPowerShell& seen = *shell;
  root_.ctx().powershell = std::move(shell);
  const std::string file = root_.write("between.txt", "x");
  // The file between the rules ends the first group. Gathering all three rules into one run would
  // save a start but remove "c" before the file, and the audit would no longer follow the request
  // order.
  const std::vector<DeleteResult> results =
      delete_items(ports(), {{"a", {ItemKind::firewall_rule}, std::nullopt},
                             {"b", {ItemKind::firewall_rule}, std::nullopt},
                             {file, {ItemKind::file}, std::nullopt},
                             {"c", {ItemKind::firewall_rule}, std::nullopt}});
  EXPECT_EQ(results, (std::vector<DeleteResult>{{"a", true, std::nullopt, 0},
                                                {"b", true, std::nullopt, 0},
                                                {file, true, std::nullopt, 1},
                                                {"c", true, std::nullopt, 0}}));
  // "a" and "b" in one run, then the file, then "c": the audit keeps the request order.
  EXPECT_EQ(seen.requests().size(), 2u);
  EXPECT_EQ(audit(), (std::vector<std::string>{
                         "firewall-rule-delete a 0 ok null", "firewall-rule-delete b 0 ok null",
                         "recycle " + file + " 1 ok null", "firewall-rule-delete c 0 ok null"}));
}

TEST_F(Removal, ARegistryValueRequestWithoutAValueNameDeletesNothing) {
  // Handed on, it would read as a key deletion and take the whole key with it.
  const std::string key = "HKCU\\Software\\Vendor\\App";
  const std::vector<DeleteResult> results =
      delete_items(ports(), {{key, {ItemKind::registry_value}, std::nullopt}});
  EXPECT_EQ(
      results,
      (std::vector<DeleteResult>{{key, false, "valueName is required for a registry value", 0}}));
  // Although nothing was run, the request is logged once under the plain "reg-delete" action, with
  // the same text as in its result.
  EXPECT_EQ(audit(),
            std::vector<std::string>{"reg-delete " + key +
                                     " 0 failed valueName is required for a registry value"});
  // Nothing was exported either: the backup folder was never made.
  EXPECT_FALSE(root_.ctx().fs->exists(winpath::join(root_.data_dir(), "registry-backups")));
}

}  // namespace
}  // namespace corvantix::cleanup
