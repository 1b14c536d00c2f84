// The four scanners through the command driver on a seeded stand-in: browser profiles
// under LOCALAPPDATA and APPDATA, credential stores of the profile, personal data in a
// Path scope under the profile (and a refused system folder), and alternate data
// streams enumerated by a fake pwsh that CORVANTIX_PWSH selects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "commands/driver_harness.h"
#include "core/winpath.h"
#include "forensics/sqlite_fixture.h"
#include "support/test_paths.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using wire::Json;

// Lists each file's user extended attributes as its named streams.
constexpr std::string_view kDispatchFakePwsh = R"(#!/usr/bin/env python3
import json, os, sys
ROOT = os.environ["FAKE_PWSH_ROOT"]
def host(p):
    if p.startswith("\\\\?\\"):
        p = p[4:]
    return ROOT + "/" + p[0] + p[2:].replace("\\", "/")
args = sys.argv[1:]
out = []
for line in open(host(args[args.index("-ListFile") + 1]), encoding="utf-8").read().split("\n"):
    if line.strip():
        h = host(line)
        for name in os.listxattr(h):
            if name.startswith("user."):
                out.append({"FileName": line, "Stream": name[5:], "Length": len(os.getxattr(h, name))})
print(json.dumps(out[0] if len(out) == 1 else out) if out else "")
)";

// Puts at least one find for each scanner under a temporary root, then queries the driver as a
// child process. run() hands the child that root and a PATH that starts with the fake pwsh's
// folder, and sorts the replies by id; ids() and field() pick the values to compare out of them.
// Extended attributes and unreachable folders are left to the tests, because they depend on the
// host's file system and on the user running them.
class ForensicScannersDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& ctx = root_.ctx();
    const auto& fs = *ctx.fs;
    // The profile folders are asked of the context's environment, so the seeds do not rely on a
    // fixed user name.
    local_ = *ctx.env->get("LOCALAPPDATA");
    roaming_ = *ctx.env->get("APPDATA");
    profile_ = *ctx.env->get("USERPROFILE");
    const std::string chrome = winpath::join(local_, "Google\\Chrome\\User Data\\Default");
    ASSERT_TRUE(fs.create_directories(chrome).ok());
    // Chromium counts microseconds from 1601: 13,350,000,000 seconds less the 11,644,473,600 up to
    // 1970 leave 1,705,526,400, a day in January 2024.
    ASSERT_TRUE(testing::make_sqlite(
        fs, chrome + "\\History",
        testing::kChromiumHistorySchema +
            "INSERT INTO urls(url,title,last_visit_time) VALUES('https://a.example/','A',"
            "13350000000000000);"));
    const std::string firefox = winpath::join(roaming_, "Mozilla\\Firefox\\Profiles\\x.default");
    ASSERT_TRUE(fs.create_directories(firefox).ok());
    // Firefox counts microseconds from 1970, so this visit lies at 1,700,000,000 seconds, in
    // November 2023. The visit row points to the page row by its id 1.
    ASSERT_TRUE(
        testing::make_sqlite(fs, firefox + "\\places.sqlite",
                             testing::kFirefoxPlacesSchema +
                                 "INSERT INTO moz_places VALUES(1,'https://f.example/','F');"
                                 "INSERT INTO moz_historyvisits VALUES(1,1,1700000000000000);"));
    ASSERT_TRUE(fs.create_directories(winpath::join(profile_, ".ssh")).ok());
    // One file in the folder is what the entry count of 1 in the test refers to.
    ASSERT_TRUE(fs.write_file(winpath::join(profile_, ".ssh\\id_ed25519"), "key").ok());
    ASSERT_TRUE(fs.create_directories(winpath::join(profile_, "Scan")).ok());
    ASSERT_TRUE(
        fs.write_file(winpath::join(profile_, "Scan\\notes.txt"), "ssn 123-45-6789\n").ok());
    ASSERT_TRUE(fs.create_directories(winpath::join(profile_, "Downloads")).ok());
    setup_ = winpath::join(profile_, "Downloads\\setup.exe");
    ASSERT_TRUE(fs.write_file(setup_, "MZ").ok());
    // Lies beside the drive folders and not inside C, so it is no part of the seeded Windows
    // drive.
    const std::string pwsh_dir = root_.host_root() + "/pwsh-bin";
    std::filesystem::create_directories(pwsh_dir);
    pwsh_path_ = pwsh_dir;
    {
      // The block closes the file before anything can start it: Linux refuses to execute a file
      // that is still open for writing.
      std::FILE* f = std::fopen((pwsh_dir + "/pwsh.exe").c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(kDispatchFakePwsh.data(), 1, kDispatchFakePwsh.size(), f);
      std::fclose(f);
    }
    // A newly written file has no execute bit, and without one the script could not be started.
    std::filesystem::permissions(pwsh_dir + "/pwsh.exe", std::filesystem::perms::owner_all);
  }

  // An empty path leaves out the query, so the scanner runs on its default scope; otherwise the
  // path goes in as a scope of kind "path".
  static std::string read(int id, const std::string& artifact, const std::string& path = "") {
    Json request = {{"artifactId", artifact}};
    if (!path.empty()) request["query"] = {{"scope", {{"kind", "path"}, {"path", path}}}};
    return Json{
        {"id", id}, {"cmd", "read_forensic_artifact_page"}, {"args", {{"request", request}}}}
        .dump();
  }

  std::map<int, Json> run(const std::vector<std::string>& requests) {
    std::string input;
    for (const std::string& r : requests) input += r + "\n";
    platform::ProcessSpec spec;
    spec.program = testing::build_root_program("corvantix-dispatch");
    spec.stdin_data = input;
    // The inherited PATH follows the fake's folder because the script's first line looks up
    // python3 through it; the fixed folders serve when PATH is not set.
    const char* path = std::getenv("PATH");
    spec.env = {{"CORVANTIX_WINROOT", root_.host_root()},
                {"CORVANTIX_PWSH", "1"},
                {"FAKE_PWSH_ROOT", root_.host_root()},
                {"PATH", pwsh_path_ + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
    auto out = root_.ctx().processes->run(spec);
    // Recorded without leaving, since ASSERT cannot be used in a function that returns a value;
    // the empty map below makes the checks on the replies fail too.
    EXPECT_TRUE(out.ok()) << (out ? "" : out.error());
    std::map<int, Json> replies;
    if (!out) return replies;
    EXPECT_EQ(out->exit_code, 0) << out->err;
    std::string_view rest = out->out;
    // Splits the output into lines and files each message under its id. Anything that does not
    // parse or has no id is ignored, so other output does not disturb the replies.
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      auto message = wire::parse_json(rest.substr(0, end));
      if (message && message->contains("id")) replies[message->at("id").get<int>()] = *message;
      // Without this stop, npos + 1 would wrap to 0 and the loop would read the same last line
      // again without end.
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return replies;
  }

  static std::vector<std::string> ids(const Json& reply) {
    std::vector<std::string> out;
    // Prints the reply when it is an error, and returns no ids instead of throwing.
    if (!reply.contains("ok")) {
      ADD_FAILURE() << reply.dump();
      return out;
    }
    for (const Json& r : reply.at("ok").at("records")) out.push_back(r.at("recordId"));
    return out;
  }

  // The value is returned as JSON text, so strings keep their quotes and numbers do not:
  // "protected" comes back with quotes, the count 1 without. The marker for a missing field is not
  // valid JSON and therefore cannot be mistaken for a value.
  static std::string field(const Json& record, const std::string& key) {
    for (const Json& f : record.at("fields")) {
      if (f.at("key") == key) return f.at("value").at("value").dump();
    }
    return "<absent>";
  }

  testing::TempRoot root_;
  // Filled by SetUp. The first four are Windows paths as the driver sees them; pwsh_path_ is a
  // host path, because it goes into PATH.
  std::string local_, roaming_, profile_, setup_, pwsh_path_;
};

TEST_F(ForensicScannersDispatch, EachScannerAnswersThroughTheDriver) {
  const std::string host_setup = testing::host_path(root_, setup_).string();
  const std::string zone = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://h.example/s.exe\r\n";
  // Some file systems keep no user attributes. The outcome is remembered, not asserted, so the
  // other four scanners are still checked there. The attribute has to be in place before the
  // driver runs, since the fake pwsh lists attributes as streams.
  const bool xattrs =
      ::setxattr(host_setup.c_str(), "user.Zone.Identifier", zone.data(), zone.size(), 0) == 0;
  std::map<int, Json> replies =
      run({read(1, "browser-forensics"), read(2, "credential-stores"),
           read(3, "pii-scanner", winpath::join(profile_, "Scan")),
           read(4, "pii-scanner", "C:\\Windows"), read(5, "ads-scanner")});

  const std::vector<std::string> browser = ids(replies[1]);
  // Two records for each of the two browsers, with the profile records at 0 and 2; the size is
  // asserted first because those positions are read next.
  ASSERT_EQ(browser.size(), 4u) << replies[1].dump();
  EXPECT_THAT(browser[0], StartsWith("browser-profile:Chrome:"));
  EXPECT_THAT(browser[2], StartsWith("browser-profile:Firefox:"));
  EXPECT_EQ(replies[1].at("ok").at("stats").at("scannedSources"), 2);

  const std::vector<std::string> stores = ids(replies[2]);
  ASSERT_FALSE(stores.empty()) << replies[2].dump();
  EXPECT_EQ(stores[0], "ssh:ssh-key-store");
  EXPECT_EQ(field(replies[2].at("ok").at("records")[0], "entry_count"), "1");

  ASSERT_EQ(ids(replies[3]).size(), 1u) << replies[3].dump();
  // The preview keeps two characters at either end and stars the rest: 123-45-6789 has 11
  // characters, so 2 + 7 + 2.
  EXPECT_EQ(field(replies[3].at("ok").at("records")[0], "preview"), "\"12*******89\"");
  // A refused scope answers with "err" in place of "ok", and the requests around it in the same
  // run are still served.
  EXPECT_THAT(replies[4].at("err").get<std::string>(),
              StartsWith("invalid request: invalid root: system root"));

  // Placed after the other checks because it leaves the test; failures recorded before it still
  // count.
  if (!xattrs) GTEST_SKIP() << "this file system keeps no user extended attributes";
  ASSERT_EQ(ids(replies[5]).size(), 1u) << replies[5].dump();
  const Json& ads = replies[5].at("ok").at("records")[0];
  // The fake pwsh reports just file, stream name and length, so zone and address can only have
  // been read from the stream's content.
  EXPECT_EQ(field(ads, "zone_id"), "3");
  EXPECT_EQ(field(ads, "host_url"), "\"https://h.example/s.exe\"");
}

// A store or scope folder that is there but cannot be passed is told from a missing one
// by the system's error alone: the stores are "protected", the scope says it could not
// be resolved. An ordinary user gets mode 000 folders; root passes those, so for root the
// folders are links to themselves, which nobody can pass.
TEST_F(ForensicScannersDispatch, UnreachableStoresAreProtectedAndAnUnreachableScopeSaysWhy) {
  const auto& fs = *root_.ctx().fs;
  const std::string filezilla = winpath::join(roaming_, "FileZilla");
  const std::string telegram = winpath::join(roaming_, "Telegram Desktop");
  const std::string locked = winpath::join(profile_, "Locked");
  ASSERT_TRUE(fs.create_directories(winpath::join(telegram, "tdata")).ok());
  ASSERT_TRUE(fs.create_directories(filezilla).ok());
  // The contents have to be made while the folders can still be entered.
  ASSERT_TRUE(fs.write_file(winpath::join(filezilla, "sitemanager.xml"), "<Servers/>").ok());
  ASSERT_TRUE(fs.create_directories(winpath::join(locked, "Inner")).ok());
  std::string expected_reason;
  for (const std::string& folder : {filezilla, telegram, locked}) {
    const std::filesystem::path host = testing::host_path(root_, folder);
    if (::geteuid() != 0) {
      // Mode 0 also takes away the right to pass through the folder, so looking up anything below
      // it fails with EACCES.
      ASSERT_EQ(::chmod(host.c_str(), 0), 0);
      expected_reason = "Permission denied (os error 13)";
    } else {
      std::filesystem::remove_all(host);
      // The relative target is the link's own name, so resolving it leads back to itself until the
      // system gives up with ELOOP. The real folder has to go first, as a link cannot take a name
      // in use.
      std::filesystem::create_directory_symlink(host.filename(), host);
      expected_reason = "Too many levels of symbolic links (os error 40)";
    }
  }
  std::map<int, Json> replies =
      run({read(1, "credential-stores"), read(2, "pii-scanner", winpath::join(locked, "Inner"))});
  // Access is given back before the first ASSERT, which could leave the test early with folders
  // that cannot be cleaned up. In the root case the links loop, chmod fails, and its result is not
  // needed.
  for (const std::string& folder : {filezilla, telegram, locked}) {
    ::chmod(testing::host_path(root_, folder).c_str(), 0700);
  }

  ASSERT_TRUE(replies[1].contains("ok")) << replies[1].dump();
  std::map<std::string, std::string> status;
  for (const Json& record : replies[1].at("ok").at("records")) {
    // A record that never came reads as an empty string below, which fails the comparison.
    status[record.at("recordId")] = field(record, "status");
  }
  EXPECT_EQ(status["filezilla:filezilla-sitemanager.xml"], "\"protected\"");
  // This file was never written, but behind a closed folder a missing file cannot be told from a
  // present one, so it gets the same status as sitemanager.xml.
  EXPECT_EQ(status["filezilla:filezilla-recentservers.xml"], "\"protected\"");
  EXPECT_EQ(status["telegram:telegram-desktop-tdata"], "\"protected\"");
  // The key folder was left open, which shows that the closed ones do not affect other stores.
  EXPECT_EQ(status["ssh:ssh-key-store"], "\"present\"");
  EXPECT_EQ(status.count("discord:discord-localstorage"), 0u);  // missing: no record

  // The message names the folder asked for, followed by the system's own reason, which differs
  // between the two ways of closing the folder.
  EXPECT_EQ(replies[2].value("err", std::string()),
            "invalid request: invalid root: could not canonicalize path: " +
                winpath::join(locked, "Inner") + ": " + expected_reason)
      << replies[2].dump();
}

}  // namespace
}  // namespace corvantix
