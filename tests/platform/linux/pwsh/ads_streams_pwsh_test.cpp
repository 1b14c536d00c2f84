// The alternate-data-stream script run by real PowerShell from the collector's own
// temporary file: Get-Item answers recorded streams, the list file is read for real, and
// the collector reads what the script prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/fake_ports.h"
#include "common/powershell_literal.h"
#include "core/winpath.h"
#include "forensics/ads_collector.h"
#include "forensics/page_sink.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

// Each file has its main stream and the streams `named` gives (a PowerShell array). The
// list file is read from the stand-in drive under `root` (Linux knows no C:).
std::string stream_stubs(const testing::TempRoot& root, const std::string& named) {
  return "New-Stub 'Get-Content' {\n"
         "  $p = [string]$args[1]\n"
         "  $h = " +
         powershell_single_quoted(root.host_root()) +
         " + '/' + $p.Substring(0, 1) + $p.Substring(2).Replace('\\', '/')\n"
         "  Microsoft.PowerShell.Management\\Get-Content -LiteralPath $h -Encoding UTF8 "
         "-ReadCount 0\n"
         "}\n"
         "New-Stub 'Get-Item' {\n"
         "  $file = $args[1]\n"
         "  [pscustomobject]@{ FileName = $file; Stream = ':$DATA'; Length = 2 }\n"
         "  foreach ($s in " +
         named +
         ") { [pscustomobject]@{ FileName = $file; Stream = $s; Length = 5 } }\n"
         "}\n";
}

class PwshAdsStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    downloads_ = root_.path("Downloads");
    ASSERT_TRUE(root_.ctx().fs->create_directories(downloads_).ok());
    ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("Temp")).ok());
    root_.ctx().folders =
        std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::Temp, root_.path("Temp")}});
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"USERPROFILE", root_.dir()}});
    if (!probe_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  }

  std::vector<ArtifactRecord> collect() {
    CollectContext context;
    context.limits.max_records = 1000;
    context.ports = &root_.ctx();
    PageSink sink(1000);
    ForensicResult<ReadStats> ran = make_ads_collector()->collect(context, sink);
    EXPECT_TRUE(ran) << (ran ? "" : ran.error().display());
    if (ran) EXPECT_THAT(ran->warnings, ::testing::IsEmpty());
    return sink.take_records();
  }

  testing::TempRoot root_;
  std::string downloads_;
  testing::RealPowerShell probe_{root_, ""};
};

TEST_F(PwshAdsStreams, NoneOneAndSeveralStreams) {
  root_.write("Downloads\\a.txt", "a");
  struct Case {
    const char* label;
    std::string streams;
    std::vector<std::string> primaries;
  } cases[] = {
      {"only the main stream: nothing printed", "@()", {}},
      {"one stream: one object", "@('Zone.Identifier')", {"a.txt : Zone.Identifier"}},
      {"several: an array", "@('tag', 'other')", {"a.txt : tag", "a.txt : other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::RealPowerShell pwsh{root_, stream_stubs(root_, c.streams)};
    std::vector<std::string> primaries;
    for (const ArtifactRecord& r : collect()) primaries.push_back(r.primary);
    EXPECT_EQ(primaries, c.primaries);
    const auto calls = pwsh.calls_of("Get-Item");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0]["args"].size(), 4u);
    EXPECT_EQ(calls[0]["args"][0], "-LiteralPath");
    EXPECT_TRUE(std::string(calls[0]["args"][1]).ends_with("\\Downloads\\a.txt"));
    EXPECT_EQ(calls[0]["args"][2], "-Stream");
    EXPECT_EQ(calls[0]["args"][3], "*");
    EXPECT_EQ(pwsh.errors(), "");
  }
}

// File names from outside, as far as a Windows file name can hold them (no double
// quote, bar or control character): Get-Item sees each path whole, nothing else runs.
TEST_F(PwshAdsStreams, HostileFileNamesReachGetItemWhole) {
  std::set<std::string> names;
  for (const std::string& value : testing::hostile_values()) {
    if (value.find_first_of("\"|\n") != std::string::npos) continue;
    names.insert(value + ".txt");
    root_.write("Downloads\\" + value + ".txt", "x");
  }
  ASSERT_GE(names.size(), 10u);
  testing::RealPowerShell pwsh{root_, stream_stubs(root_, "@('tag')")};
  std::set<std::string> seen, recorded;
  for (const ArtifactRecord& r : collect())
    recorded.insert(winpath::file_name(r.secondary.value_or("")));
  for (const wire::Json& call : pwsh.calls_of("Get-Item")) {
    seen.insert(winpath::file_name(std::string(call["args"][1])));
  }
  EXPECT_EQ(seen, names);
  EXPECT_EQ(recorded, names);
  EXPECT_EQ(pwsh.calls_of("Invoke-Breakout").size(), 0u);
  EXPECT_EQ(pwsh.errors(), "");
}

}  // namespace
}  // namespace corvantix::forensics
