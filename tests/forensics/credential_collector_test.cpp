// The credential-store inventory on a stand-in profile: which stores give records and
// with what, the folder and FileZilla counts, a store the file system refuses, the cap,
// and netsh's output as a fake netsh at its full path answers it.
#include "forensics/credential_collector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "forensics/page_sink.h"
#include "forensics/record_view.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the credential collector over a temporary profile tree and checks the records, counts and
// warnings it gives. CredRoot sets up the environment variables and a FakeNetsh, the test writes
// its store files, and collect() makes one read through a PageSink and hands back stats and
// records as a CredRun. Files must be in place, and a replaced file system installed, before
// collect() is called. The text below holds three profile lines of which two count, Home and Café,
// because the third has nothing but blanks after its colon. The last test calls the two counting
// functions directly.
constexpr std::string_view kTwoProfiles =
    "\r\nProfiles on interface Wi-Fi:\r\n\r\nGroup policy profiles (read only)\r\n"
    "---------------------------------\r\n    <None>\r\n\r\nUser profiles\r\n-------------\r\n"
    "    All User Profile     : Home\r\n    All User Profile     : Caf\xc3\xa9 \r\n"
    "    All User Profile     :   \r\n";
// A profile is listed here, but its label says "Profil", so the count is zero; the heading does
// begin with "Profile" and has a colon, but nothing follows it.
constexpr std::string_view kGerman =
    "Profile auf Schnittstelle WLAN:\r\n\r\nBenutzerprofile\r\n---------------\r\n"
    "    Profil f\xc3\xbcr alle Benutzer : Home\r\n";

// netsh answered by what a test says it printed, only at System32's full path.
class FakeNetsh final : public platform::ProcessLauncher {
 public:
  // The answer may be a process output or an error, so one fake covers both a netsh that ran and
  // one that could not be started.
  explicit FakeNetsh(Result<platform::ProcessOutput> answer) : answer_(std::move(answer)) {}
  Result<platform::ProcessOutput> run(const platform::ProcessSpec& spec) const override {
    std::lock_guard lock(mutex_);
    // Recorded before the check below, so a call with a wrong path or wrong arguments shows up in
    // started() too. The empty test keeps args[0] from being read when there are no arguments.
    started_.push_back(spec.program + " " + (spec.args.empty() ? "" : spec.args[0]));
    if (spec.program != "C:\\Windows\\System32\\netsh.exe" ||
        spec.args != std::vector<std::string>{"wlan", "show", "profiles"}) {
      // A wrong command line comes back as an error, so a test that expects the wifi record fails
      // instead of passing on an answer to some other command.
      return make_error("not netsh");
    }
    return answer_;
  }
  Result<std::unique_ptr<platform::ChildProcess>> start(const platform::ProcessSpec&,
                                                        platform::LineHandler,
                                                        platform::LineHandler) const override {
    return make_error("not used");
  }
  Result<std::uint32_t> spawn_detached(const platform::ProcessSpec&) const override {
    return make_error("not used");
  }
  bool kill_tree(std::uint32_t) const override { return false; }
  std::optional<std::string> find_in_path(const std::string&) const override { return {}; }
  // Gives the same System32 path that run() insists on, so a collector that asks for the program
  // this way gets the answer, while a bare "netsh.exe" would be refused.
  std::string system_program(const std::string& name) const override {
    return "C:\\Windows\\System32\\" + name;
  }
  std::vector<std::string> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  Result<platform::ProcessOutput> answer_;
  // Both are mutable because run() is const in the launcher interface yet has to note the call;
  // the mutex guards started_ in run() and in started(), which returns a copy.
  mutable std::mutex mutex_;
  mutable std::vector<std::string> started_;
};

// Refuses the metadata of a path whose last part is "tdata" and passes other stat calls to the
// file system it wraps. Files below that folder, such as tdata\key, are not refused here.
class DeniedStat final : public testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  Result<platform::FileInfo> stat(const std::string& p) const override {
    if (winpath::file_name(p) == "tdata") return make_error("Access is denied. (os error 5)");
    return inner().stat(p);
  }
};

struct CredRun {
  ForensicResult<ReadStats> stats = ReadStats{};
  std::vector<ArtifactRecord> records;
};

class CredRoot {
 public:
  // By default netsh succeeds and prints nothing. Without a profile USERPROFILE is left out while
  // APPDATA and LOCALAPPDATA stay set; NetshAnswers shows that the collector then scans no store
  // at all and netsh is its single source.
  explicit CredRoot(Result<platform::ProcessOutput> netsh = platform::ProcessOutput{0, {}, {}},
                    bool with_profile = true) {
    std::map<std::string, std::string> vars = {{"APPDATA", root_.path("Roaming")},
                                               {"LOCALAPPDATA", root_.path("Local")}};
    if (with_profile) vars["USERPROFILE"] = root_.dir();
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(vars);
    auto launcher = std::make_unique<FakeNetsh>(std::move(netsh));
    // The raw pointer is taken before the launcher is moved into the context, which owns it from
    // then on. Replacing ctx().processes later would leave netsh() dangling.
    netsh_ = launcher.get();
    root_.ctx().processes = std::move(launcher);
  }
  testing::TempRoot& root() { return root_; }
  const FakeNetsh& netsh() const { return *netsh_; }
  // The same cap goes into the request's limits and into the sink, so the two cannot disagree
  // about when the read is full.
  CredRun collect(std::uint64_t max = 1000) {
    CollectContext context;
    context.limits.max_records = max;
    context.ports = &root_.ctx();
    PageSink sink(max);
    CredRun run;
    run.stats = make_credential_collector()->collect(context, sink);
    run.records = sink.take_records();
    return run;
  }

 private:
  testing::TempRoot root_;
  FakeNetsh* netsh_ = nullptr;
};

// The pointer refers into run.records, so it holds as long as the run is alive and its vector
// unchanged. An unknown id gives null, which callers assert on before they dereference.
const ArtifactRecord* find_record(const CredRun& run, std::string_view id) {
  for (const ArtifactRecord& r : run.records) {
    if (r.record_id == id) return &r;
  }
  return nullptr;
}

TEST(CredentialStores, FixtureTreeGivesItsStoresInOrder) {
  CredRoot r(platform::ProcessOutput{0, std::string(kTwoProfiles), {}});
  // A plain file named .ssh is still reported as present, but without a size or an entry count, as
  // the field keys below check.
  r.root().write(".ssh", "a file where a folder belongs");
  r.root().write("Roaming\\discord\\Local Storage\\leveldb\\a.log", std::string(10, 'a'));
  r.root().write("Roaming\\discord\\Local Storage\\leveldb\\b.ldb", std::string(20, 'b'));
  // This nested file tells a flat count from a recursive one: the folder gives 3 entries (a.log,
  // b.ldb, sub) and 10 + 20 = 30 bytes, and the 99 bytes inside sub are left out.
  r.root().write("Roaming\\discord\\Local Storage\\leveldb\\sub\\c", std::string(99, 'c'));
  // Three tags count here: the plain one, the one followed by a tab and the one with an attribute.
  // <Servers> and the cut-off "<Server" at the end of the text do not.
  r.root().write("Roaming\\FileZilla\\sitemanager.xml",
                 "<?xml version=\"1.0\"?>\n<FileZilla3><Servers>\n<Server>\n<Host>a</Host>"
                 "</Server>\n<Server\t/>\n<Server attr=\"1\"><Host>c</Host></Server>\n"
                 "</Servers></FileZilla3><Server");
  r.root().write("Local\\Google\\Chrome\\User Data\\Default\\Login Data", std::string(64, 'x'));
  CredRun run = r.collect();
  ASSERT_TRUE(run.stats);
  EXPECT_THAT(testing::record_ids(run.records),
              ElementsAre("ssh:ssh-key-store", "browser-chromium:chrome-login-data",
                          "filezilla:filezilla-sitemanager.xml", "discord:discord-localstorage",
                          "wifi:profiles"));
  const ArtifactRecord& ssh = run.records[0];
  EXPECT_THAT(testing::field_keys(ssh), ElementsAre("status", "family", "last_modified", "path"));
  EXPECT_EQ(testing::field_text(ssh, "status"), "present");
  EXPECT_EQ(ssh.primary, "SSH key store");
  EXPECT_EQ(ssh.secondary, "ssh");
  EXPECT_EQ(ssh.timeline_ts_kind, TimelineKind::modified);
  EXPECT_EQ(testing::field_text(run.records[1], "size_bytes"), "64");
  // A store that is a single file has a size but no entry count, and the field is left out rather
  // than written as zero.
  EXPECT_EQ(testing::field_text(run.records[1], "entry_count"), testing::kAbsent);
  EXPECT_EQ(testing::field_text(run.records[2], "entry_count"), "3");
  EXPECT_EQ(testing::field_text(run.records[3], "entry_count"), "3");
  EXPECT_EQ(testing::field_text(run.records[3], "size_bytes"), "30");
  EXPECT_EQ(testing::field_text(run.records[3], "path"),
            r.root().path("Roaming\\discord\\Local Storage\\leveldb"));
  EXPECT_EQ(testing::field_text(run.records[4], "entry_count"), "2");
  EXPECT_THAT(testing::field_keys(run.records[4]), ElementsAre("status", "family", "entry_count"));
  // Stores that are not there count as scanned as well: four are found, yet all sixteen are in the
  // total.
  EXPECT_EQ(run.stats->scanned_sources, 17u);  // 16 stores (no ProgramFiles(x86)) and netsh
  EXPECT_THAT(run.stats->warnings, IsEmpty());
  EXPECT_FALSE(run.stats->truncated);
}

TEST(CredentialStores, DeniedMetadataIsProtected) {
  CredRoot r;
  r.root().write("Roaming\\Telegram Desktop\\tdata\\key", "k");
  // The context's own file system is moved into the wrapper, which then takes its place, so calls
  // it does not refuse still reach the temporary tree.
  r.root().ctx().fs = std::make_unique<DeniedStat>(std::move(r.root().ctx().fs));
  CredRun run = r.collect();
  ASSERT_TRUE(run.stats);
  const ArtifactRecord* tg = find_record(run, "telegram:telegram-desktop-tdata");
  ASSERT_NE(tg, nullptr);
  // A refused stat still gives a record, so the store is not mistaken for a missing one; with no
  // metadata to read there is no last_modified and no timeline time.
  EXPECT_THAT(testing::field_keys(*tg), ElementsAre("status", "family", "path"));
  EXPECT_EQ(testing::field_text(*tg, "status"), "protected");
  EXPECT_FALSE(tg->timeline_ts);
}

// Four stores exist and the cap is three, so the read is full before netsh's turn. The empty
// started() list proves that no process was launched, which the record count alone would not show.
TEST(CredentialStores, CapOfThreeSkipsNetsh) {
  CredRoot r(platform::ProcessOutput{0, std::string(kTwoProfiles), {}});
  for (const char* p :
       {".ssh\\id", "Roaming\\Electrum\\wallets\\w", "Roaming\\Exodus\\exodus.wallet\\x",
        "Roaming\\atomic\\Local Storage\\leveldb\\y"}) {
    r.root().write(p, "1");
  }
  CredRun run = r.collect(3);
  ASSERT_TRUE(run.stats);
  EXPECT_EQ(run.records.size(), 3u);
  EXPECT_TRUE(run.stats->truncated);
  EXPECT_THAT(r.netsh().started(), IsEmpty());
}

TEST(CredentialStores, NetshAnswers) {
  struct Case {
    Result<platform::ProcessOutput> answer;
    std::vector<std::string> ids;
    std::vector<std::string> warnings;
  };
  std::vector<Case> cases;
  cases.push_back(
      {platform::ProcessOutput{0, std::string(kTwoProfiles), {}}, {"wifi:profiles"}, {}});
  // Exit status 0 with no line that counts gives neither a record nor a warning, so a netsh in
  // another language passes silently.
  cases.push_back({platform::ProcessOutput{0, std::string(kGerman), {}}, {}, {}});
  // A nonzero exit status becomes a warning that names the status; the text netsh printed is not
  // repeated in it.
  cases.push_back({platform::ProcessOutput{1, "There is no wireless interface", {}},
                   {},
                   {"netsh wlan: netsh exited with status 1"}});
  cases.push_back({make_error("The system cannot find the file specified. (os error 2)"),
                   {},
                   {"netsh wlan: The system cannot find the file specified. (os error 2)"}});
  for (Case& c : cases) {
    // Moving the answer out leaves ids and warnings of the case intact for the checks below.
    CredRoot r(std::move(c.answer), /*with_profile=*/false);
    CredRun run = r.collect();
    ASSERT_TRUE(run.stats);
    EXPECT_EQ(testing::record_ids(run.records), c.ids);
    EXPECT_EQ(run.stats->warnings, c.warnings);
    EXPECT_EQ(run.stats->scanned_sources, 1u);
  }
}

TEST(CredentialStores, CountingRules) {
  // The tag name must be followed by a character that ends it: ">" and "/" do, the "s" of
  // <Servers> does not, and the last "<Server" has nothing after it. That leaves two.
  EXPECT_EQ(count_filezilla_servers("<Servers><Server>x</Server><Server/></Servers><Server"), 2u);
  // Line feed, carriage return and space each end the name, giving three; "<ServerX" is a
  // different tag.
  EXPECT_EQ(count_filezilla_servers("<Server\n<Server\r<Server <ServerX"), 3u);
  // Two of the five lines count. The line with no label before its colon and the last one, with
  // blanks for a name, add nothing.
  EXPECT_EQ(count_wlan_profiles("    User Profile : a\n   User Profile : b\n    : c\n"
                                "    PROFILE x:y\n    Profile:    \n"),
            2u);
}

}  // namespace
}  // namespace corvantix::forensics
