// The alternate-data-stream scanner end to end on the stand-in drive: CORVANTIX_PWSH
// set and a fake pwsh of the tests that reads the list file and prints the streams of
// each file from its user extended attributes (where the stand-in keeps named streams),
// as the real script prints them. Without pwsh the read ends in one warning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "forensics/ads_collector.h"
#include "forensics/page_sink.h"
#include "forensics/record_view.h"
#include "platform/linux/linux_process.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Prints what `Get-Item -Stream *` would list, less the main stream, in the shapes
// ConvertTo-Json gives (nothing, one object, an array); keeps a copy of the list file.
constexpr std::string_view kFakePwsh = R"(#!/usr/bin/env python3
import json, os, sys
ROOT = os.environ["FAKE_PWSH_ROOT"]
def host(p):
    if p.startswith("\\\\?\\"):
        p = p[4:]
    return ROOT + "/" + p[0] + p[2:].replace("\\", "/")
args = sys.argv[1:]
script = open(host(args[args.index("-File") + 1]), encoding="ascii").read()
if not script.startswith("param([string]$ListFile)\n"):
    sys.exit(3)
listing = open(host(args[args.index("-ListFile") + 1]), "rb").read()
open(ROOT + "/seen-list.txt", "wb").write(listing)
out = []
for line in listing.decode("utf-8").split("\n"):
    if not line.strip():
        continue
    h = host(line)
    for name in os.listxattr(h):
        if name.startswith("user."):
            out.append({"FileName": line, "Stream": name[5:], "Length": len(os.getxattr(h, name))})
if len(out) == 1:
    print(json.dumps(out[0]))
elif out:
    print(json.dumps(out))
)";

// Passes each call on to the real launcher except the search of the path, so the fake script is
// truly started as a child process while the test alone decides whether pwsh is found.
class PwshAt final : public platform::ProcessLauncher {
 public:
  PwshAt(std::unique_ptr<platform::ProcessLauncher> inner, std::optional<std::string> pwsh)
      : inner_(std::move(inner)), pwsh_(std::move(pwsh)) {}
  Result<platform::ProcessOutput> run(const platform::ProcessSpec& spec) const override {
    return inner_->run(spec);
  }
  Result<std::unique_ptr<platform::ChildProcess>> start(const platform::ProcessSpec& s,
                                                        platform::LineHandler o,
                                                        platform::LineHandler e) const override {
    return inner_->start(s, std::move(o), std::move(e));
  }
  Result<std::uint32_t> spawn_detached(const platform::ProcessSpec& s) const override {
    return inner_->spawn_detached(s);
  }
  bool kill_tree(std::uint32_t pid) const override { return inner_->kill_tree(pid); }
  std::optional<std::string> find_in_path(const std::string& name) const override {
    // Any other name is reported as not found rather than passed on, so a program installed on the
    // host cannot slip into a test.
    return name == "pwsh.exe" ? pwsh_ : std::nullopt;
  }
  std::string system_program(const std::string& name) const override {
    return inner_->system_program(name);
  }

 private:
  std::unique_ptr<platform::ProcessLauncher> inner_;
  std::optional<std::string> pwsh_;
};

// Builds a small drive under root_ and swaps three ports of its context: folders, environment and
// process launcher. A test writes files, adds streams as extended attributes, then calls
// collect(), which runs the collector against those ports. Calling use_pwsh() again before
// collect() changes what the collector will find.
class AdsStandin : public ::testing::Test {
 protected:
  void SetUp() override {
    downloads_ = root_.path("Downloads");
    ASSERT_TRUE(root_.ctx().fs->create_directories(downloads_).ok());
    ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("Temp")).ok());
    // The map names Temp alone. The Downloads tree is placed under the folder that use_pwsh()
    // gives as USERPROFILE.
    root_.ctx().folders =
        std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::Temp, root_.path("Temp")}});
    const std::string pwsh = root_.write("bin\\pwsh.exe", std::string(kFakePwsh));
    // The fake is a script with an interpreter line, so the host starts it only if the file has
    // the execute permission.
    std::filesystem::permissions(testing::host_path(root_, pwsh),
                                 std::filesystem::perms::owner_all);
    use_pwsh(pwsh);
  }

  // The two arguments are independent: pwsh is what the path search returns, with nullopt for not
  // installed, and variable says whether CORVANTIX_PWSH is present at all. Both ports are replaced
  // whole, so nothing of an earlier call remains.
  void use_pwsh(std::optional<std::string> pwsh, bool variable = true) {
    std::map<std::string, std::string> vars = {{"USERPROFILE", root_.dir()}};
    if (variable) vars["CORVANTIX_PWSH"] = "";
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(vars);
    root_.ctx().processes = std::make_unique<PwshAt>(
        platform::linux_standin::make_process_launcher(root_.host_root()), std::move(pwsh));
  }

  // Gives the file a named stream; false where the file system keeps no user attributes.
  bool add_stream(const std::string& path, const std::string& stream, const std::string& text) {
    const std::string host = testing::host_path(root_, path).string();
    // Linux lets ordinary users set attributes under the "user." prefix, and the fake script cuts
    // those five characters off again: "user.tag" is listed as "tag". Flags of 0 create the
    // attribute or replace it. On failure errno is left for the caller's skip message.
    return ::setxattr(host.c_str(), ("user." + stream).c_str(), text.data(), text.size(), 0) == 0;
  }

  struct Run {
    ForensicResult<ReadStats> stats = ReadStats{};
    std::vector<ArtifactRecord> records;
  };
  // Runs one collection with the same record limit in the context and in the sink. FAKE_PWSH_ROOT
  // is set in this process's environment first, because the fake script needs it to turn the
  // Windows paths it is given into host paths.
  Run collect(std::uint64_t max = 1000) {
    ::setenv("FAKE_PWSH_ROOT", root_.host_root().c_str(), 1);
    CollectContext context;
    context.limits.max_records = max;
    context.ports = &root_.ctx();
    PageSink sink(max);
    Run run;
    run.stats = make_ads_collector()->collect(context, sink);
    // The records are taken out only after collect() has returned, and before the local sink goes
    // away.
    run.records = sink.take_records();
    return run;
  }

  // Names whatever a run left in Temp. The tests expect none, with or without a working pwsh. A
  // listing that fails gives an empty result too.
  std::vector<std::string> temp_left() {
    std::vector<std::string> out;
    for (const auto& e : root_.ctx().fs->list_dir(root_.path("Temp")).value_or({})) {
      out.push_back(e.name);
    }
    return out;
  }

  testing::TempRoot root_;
  std::string downloads_;
};

TEST_F(AdsStandin, ZoneFieldsFromTheFakePwsh) {
  const std::string setup = root_.write("Downloads\\setup.exe", "MZ");
  const std::string notes = root_.write("Downloads\\sub\\notes.txt", "n");
  const std::string zone =
      "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://r.example/\r\nHostUrl=https://h.example/"
      "setup.exe\r\n";
  // The first stream decides whether the file system can hold them at all. Once it has worked, a
  // failure for the second file is a real error and is asserted.
  if (!add_stream(setup, "Zone.Identifier", zone)) {
    GTEST_SKIP() << "this file system keeps no user extended attributes (errno " << errno << ")";
  }
  ASSERT_TRUE(add_stream(notes, "tag", "12345"));
  // Two streams make the fake print a JSON array; with one it would print a bare object.
  Run run = collect();
  ASSERT_TRUE(run.stats) << run.stats.error().display();
  EXPECT_THAT(run.stats->warnings, IsEmpty());
  ASSERT_EQ(run.records.size(), 2u);
  const std::string final_downloads = "\\\\?\\" + *root_.ctx().fs->canonical(downloads_);
  const ArtifactRecord& z = run.records[0];
  // Path and stream name are joined without a separator, so the id ends in
  // "setup.exeZone.Identifier".
  EXPECT_EQ(z.record_id, "ads:" + final_downloads + "\\setup.exeZone.Identifier");
  EXPECT_EQ(z.primary, "setup.exe : Zone.Identifier");
  EXPECT_THAT(testing::field_keys(z),
              ElementsAre("host_path", "stream_name", "length_bytes", "is_zone_identifier",
                          "zone_id", "host_url", "referrer_url"));
  EXPECT_EQ(testing::field_text(z, "zone_id"), "3");
  EXPECT_EQ(testing::field_text(z, "host_url"), "https://h.example/setup.exe");
  EXPECT_EQ(testing::field_text(z, "referrer_url"), "https://r.example/");
  // The length is that of the whole stream in bytes, line ends included, not of the parsed fields.
  EXPECT_EQ(testing::field_text(z, "length_bytes"), std::to_string(zone.size()));
  EXPECT_TRUE(z.timeline_ts);
  EXPECT_EQ(run.records[1].primary, "notes.txt : tag");
  // A stream of another name still gives a record, only marked as no zone identifier.
  EXPECT_EQ(testing::field_text(run.records[1], "is_zone_identifier"), "false");
  EXPECT_THAT(temp_left(), IsEmpty());
}

TEST_F(AdsStandin, SixThousandFilesListFiveThousand) {
  // The files are empty and have no streams, so the fake prints nothing and only the list it was
  // handed is of interest.
  for (int i = 0; i < 6000; ++i) root_.write("Downloads\\f" + std::to_string(i) + ".bin", "");
  Run run = collect();
  ASSERT_TRUE(run.stats);
  EXPECT_THAT(run.stats->warnings, IsEmpty());
  // Listing 5000 of the 6000 files is reported neither as truncation nor as a warning.
  EXPECT_FALSE(run.stats->truncated);
  std::ifstream list(root_.host_root() + "/seen-list.txt", std::ios::binary);
  const std::string seen((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(seen.empty()) << "the fake pwsh did not run";
  EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 5000);
  EXPECT_EQ(seen.find('\r'), std::string::npos);
  EXPECT_THAT(seen, StartsWith("\\\\?\\"));
  EXPECT_THAT(temp_left(), IsEmpty());
}

TEST_F(AdsStandin, WithoutPowerShellOneWarning) {
  root_.write("Downloads\\a.txt", "a");
  // With no pwsh to be found, the outcome must be the same whether the variable is present or not:
  // the read succeeds, with no records and one warning.
  for (bool variable : {true, false}) {
    use_pwsh(std::nullopt, variable);
    Run run = collect();
    ASSERT_TRUE(run.stats);
    EXPECT_THAT(run.records, IsEmpty());
    ASSERT_EQ(run.stats->warnings.size(), 1u);
    // Only the fixed start is compared; the reason after it is left open.
    EXPECT_THAT(run.stats->warnings[0], StartsWith("stream enumeration failed: spawn pwsh: "));
    EXPECT_THAT(temp_left(), IsEmpty());
  }
}

TEST_F(AdsStandin, OnlyFoldersStartsNothing) {
  ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("Downloads\\a\\b")).ok());
  // With pwsh missing, an attempt to start it would leave a warning, as the test above shows. No
  // warning here therefore means that nothing was started for a tree without files, while the
  // source still counts as scanned.
  use_pwsh(std::nullopt);
  Run run = collect();
  ASSERT_TRUE(run.stats);
  EXPECT_THAT(run.stats->warnings, IsEmpty());
  EXPECT_EQ(run.stats->scanned_sources, 1u);
}

}  // namespace
}  // namespace corvantix::forensics
