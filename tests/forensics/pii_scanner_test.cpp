// The personal-data scanner: the nine patterns with their further tests on a table of
// lines, the masking, the streaming reader's bounds, and the collector over a stand-in
// Documents folder (scope refusals, warnings, the cap of the sink).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "forensics/page_sink.h"
#include "forensics/pii_collector.h"
#include "forensics/pii_patterns.h"
#include "forensics/record_view.h"
#include "modules/scan_workers.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// "kind:preview" of every finding of one line.
std::vector<std::string> findings(const std::string& line) {
  std::vector<PiiMatch> out;
  scan_pii_line(line, 1, out);
  std::vector<std::string> texts;
  for (const PiiMatch& m : out)
    texts.push_back(std::string(pii_kind_text(m.kind)) + ":" + m.preview);
  return texts;
}

struct LineCase {
  std::string line;
  std::vector<std::string> expected;
};

const std::vector<LineCase>& kind_cases() {
  static const std::vector<LineCase> cases = {
      {"ssn 123-45-6789 here\n", {"ssn:12*******89"}},
      {"000-12-3456\n", {}},
      {"666-12-3456\n", {}},
      {"912-34-5678\n", {}},
      {"card 4111 1111 1111 1111\n", {"credit-card:41***************11"}},
      {"card 4111 1111 1111 1112\n", {}},
      {"run 411111111111\n", {}},  // 12 digits, too short for a card
      {"123-456-7890-128\n", {"credit-card:12************28"}},
      {"GB82WEST12345698765432\n", {"iban:GB******************32"}},
      {"GB82WEST12345698765433\n", {}},
      {"192.168.1.10 10.0.0.1 172.20.0.5 169.254.3.3 127.0.0.1 0.0.0.0 255.255.255.255\n", {}},
      {"172.32.0.1 8.8.8.8 127.0.0.2\n", {"ipv4:17******.1", "ipv4:8.***.8", "ipv4:12*****.2"}},
      {"call 555-123-4567 or mail ann@example.org\n",
       {"email:an***********rg", "phone:55********67"}},
      {"(555) 123-4567\n", {"phone:(5**********67"}},
      {"+49 30123456\n", {"phone:+4********56"}},
      {"key AKIAIOSFODNN7EXAMPLE and ASIAABCDEFGHIJKLMNOP\n",
       {"aws-key:AK****************LE", "aws-key:AS****************OP"}},
      {"XAKIAIOSFODNN7EXAMPLE AKIAIOSFODNN7EXAMPL\n", {}},
      {"eyJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0.SflKxwRJSMeKKF2Q\n",
       {"jwt:ey**********************************************2Q"}},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\n", {"pem-block:--*******************************--"}},
      {"x-----BEGIN PRIVATE KEY-----y\n", {"pem-block:--***********************--"}},
      {"-----BEGIN ENCRYPTED PRIVATE KEY-----\n",
       {"pem-block:--*********************************--"}},
      {"-----BEGIN PUBLIC KEY-----\n", {}},
      // Unicode word characters around an address are no boundary for a Unicode \b.
      {"ann@example.orgé éAKIAIOSFODNN7EXAMPLE\n", {}},
      {"ann@example.org é AKIAIOSFODNN7EXAMPLE\n",
       {"aws-key:AK****************LE", "email:an***********rg"}},
      {"x é123-45-6789 y\n", {}},
      {"Номер123-45-6789\n", {}},
      {"x 123-45-6789é\n", {}},
      {"x ١٢٣-٤٥-٦٧٨٩ y\n", {"ssn:١٢*******٨٩"}},
      {"é4111 1111 1111 1111\n", {}},
      {"x 4111 1111 1111 1111é\n", {}},
      {"éGB82WEST12345698765432 GB82WEST12345698765432é\n", {}},
      {"é8.8.8.8 8.8.8.8é\n", {}},
      {"é555-123-4567 555-123-4567Н\n", {}},
      {"éeyJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0.SflKxwRJSMeKKF2Q\n", {}},
      {"x ١٢٣-٤٥٦-٧٨٩٠ y\n", {"phone:١٢********٩٠"}},
  };
  return cases;
}

TEST(PiiPatterns, EachKindWithItsFurtherTest) {
  if (!pii_patterns_available()) GTEST_SKIP() << "no regular-expression library in this build";
  for (const LineCase& c : kind_cases()) {
    EXPECT_EQ(findings(c.line), c.expected) << c.line;
  }
}

// A file is searched a block of lines at a time for the patterns it holds, and finds
// exactly what each line tried with all nine finds: every kind's line at the start, the
// middle and the end of a block, and lines that cross the reader's pieces.
TEST(PiiPatterns, AFileFindsWhatItsLinesFindOneByOne) {
  if (!pii_patterns_available()) GTEST_SKIP() << "no regular-expression library in this build";
  std::vector<std::string> lines;
  for (std::size_t filler : {0u, 1u, 40u, 97u}) {
    for (const LineCase& c : kind_cases()) {
      for (std::size_t i = 0; i < filler; ++i) {
        lines.push_back("filler line " + std::to_string(i) + " with nothing in it at all\n");
      }
      lines.push_back(c.line);
    }
  }
  lines.push_back("last line without its feed ann@example.org");
  std::string text;
  std::vector<std::string> expected;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    text += lines[n];
    std::vector<PiiMatch> out;
    scan_pii_line(lines[n], n + 1, out);
    for (const PiiMatch& m : out) {
      expected.push_back(std::to_string(m.line) + " " + std::string(pii_kind_text(m.kind)) + ":" +
                         m.preview);
    }
  }
  ASSERT_GT(text.size(), 3u * 8192u);
  testing::TempRoot root;
  const std::string path = root.write("f.txt", text);
  auto file = root.ctx().fs->open_read(path);
  ASSERT_TRUE(file) << file.error();
  std::vector<std::string> found;
  for (const PiiMatch& m : scan_pii_stream(**file)) {
    found.push_back(std::to_string(m.line) + " " + std::string(pii_kind_text(m.kind)) + ":" +
                    m.preview);
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(found,
            std::vector<std::string>(
                expected.begin(), expected.begin() + std::min<std::size_t>(expected.size(), 64)));
}

TEST(PiiPatterns, MasksByCodePointsAndCountsBytes) {
  EXPECT_EQ(mask_pii_text("abcd"), "****");
  EXPECT_EQ(mask_pii_text("äbcdé"), "äb*dé");
  std::vector<PiiMatch> out;
  push_pii_match(out, PiiKind::email, 7, "ä@ü.de");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].preview, "ä@**de");
  EXPECT_EQ(out[0].match_length, 8u);
  EXPECT_EQ(out[0].line, 7u);
}

TEST(PiiPatterns, ChecksumsOnTheirOwn) {
  EXPECT_TRUE(passes_luhn("4111-1111-1111-1111"));
  EXPECT_FALSE(passes_luhn("4111-1111-1111-1112"));
  EXPECT_TRUE(passes_iban_mod97("GB82WEST12345698765432"));
  EXPECT_TRUE(passes_iban_mod97("gb82west12345698765432"));
  EXPECT_FALSE(passes_iban_mod97("GB82-WEST12345698765432"));
  EXPECT_FALSE(passes_iban_mod97("DE89370400440532013001"));
  EXPECT_TRUE(passes_iban_mod97("DE89370400440532013000"));
}

TEST(PiiPatterns, SeventyAddressesGiveSixtyFour) {
  if (!pii_patterns_available()) GTEST_SKIP() << "no regular-expression library in this build";
  std::string line;
  for (int i = 0; i < 70; ++i) line += "u" + std::to_string(i) + "@example.com ";
  std::vector<PiiMatch> out;
  scan_pii_line(line, 1, out);
  EXPECT_EQ(out.size(), kMaxPiiMatchesPerFile);
  scan_pii_line("more@example.com", 2, out);
  EXPECT_EQ(out.size(), kMaxPiiMatchesPerFile);
}

TEST(PiiNames, FortyTwoExtensionsAnyCase) {
  const std::map<std::string, bool> cases = {
      {"notes.txt", true}, {"NOTES.TXT", true}, {"prod.env", true},  {".env", false},
      {"..", false},       {"noext", false},    {"a.", false},       {"a.exe", false},
      {"key.PEM", true},   {"x.tar.sql", true}, {"x.txt.bak", false}};
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(is_pii_candidate_name(name), expected) << name;
}

// A Documents folder on the stand-in drive, USERPROFILE pointing at the root.
class PiiRoot {
 public:
  PiiRoot() {
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"USERPROFILE", root_.dir()}});
    profile_final_ = "\\\\?\\" + *root_.ctx().fs->canonical(root_.dir());
  }
  testing::TempRoot& root() { return root_; }
  std::string docs(const std::string& name) { return root_.write("Documents\\" + name, ""); }
  std::string final_docs(const std::string& name) {
    return profile_final_ + "\\Documents" + (name.empty() ? "" : "\\" + name);
  }

  ForensicResult<ReadStats> collect(PageSink& sink, std::optional<ArtifactScope> scope = {}) {
    CollectContext context;
    context.query.scope = std::move(scope);
    context.ports = &root_.ctx();
    return make_pii_collector()->collect(context, sink);
  }

 private:
  testing::TempRoot root_;
  std::string profile_final_;
};

TEST(PiiCollector, RecordOfOneFinding) {
  if (!pii_patterns_available()) GTEST_SKIP() << "no regular-expression library in this build";
  PiiRoot r;
  r.root().write("Documents\\notes.txt", "first\nsecond\nid 123-45-6789\n");
  PageSink sink(100);
  auto stats = r.collect(sink);
  ASSERT_TRUE(stats) << stats.error().display();
  ASSERT_EQ(sink.records().size(), 1u);
  const ArtifactRecord& rec = sink.records()[0];
  const std::string path = r.final_docs("notes.txt");
  EXPECT_EQ(rec.record_id, "pii-scanner::" + path + "::3::ssn");
  EXPECT_EQ(rec.primary, "notes.txt");
  EXPECT_EQ(rec.secondary, "ssn \u00b7 line 3");
  EXPECT_EQ(rec.record_kind, "pii-match");
  EXPECT_THAT(testing::field_keys(rec),
              ElementsAre("kind", "path", "line", "preview", "matchLength"));
  EXPECT_EQ(testing::field_text(rec, "path"), path);
  EXPECT_EQ(testing::field_text(rec, "preview"), "12*******89");
  EXPECT_EQ(testing::field_text(rec, "matchLength"), "11");
  ASSERT_TRUE(rec.timeline_ts);
  EXPECT_EQ(rec.timeline_ts->nanos(), 0u) << "whole seconds";
  EXPECT_GT(rec.timeline_ts->seconds(), 1'600'000'000);
  EXPECT_EQ(stats->scanned_sources, 1u);
  EXPECT_EQ(stats->emitted_records, 1u);
  EXPECT_THAT(stats->warnings, IsEmpty());
}

TEST(PiiCollector, ReaderBoundsAndNames) {
  if (!pii_patterns_available()) GTEST_SKIP() << "no regular-expression library in this build";
  PiiRoot r;
  const std::string mail = "ann@example.org\n";
  r.root().write("Documents\\.env", mail);
  r.root().write("Documents\\prod.env", mail);
  r.root().write("Documents\\big.txt", std::string(16 * 1024 * 1024 + 1 - mail.size(), 'x') + mail);
  std::string exact(16 * 1024 * 1024 - mail.size() - 1, 'x');
  r.root().write("Documents\\exact.log", exact + "\n" + mail);
  r.root().write("Documents\\long.md", std::string(20000 - mail.size(), 'y') + mail +
                                           std::string("\0 ann@example.org\n", 18) +
                                           "\xff ann@example.org\n" + mail);
  PageSink sink(100);
  auto stats = r.collect(sink);
  ASSERT_TRUE(stats);
  std::map<std::string, std::string> lines;  // file name -> line of its record
  for (const ArtifactRecord& rec : sink.records()) {
    lines[rec.primary] += testing::field_text(rec, "line") + ";";
  }
  EXPECT_EQ(lines, (std::map<std::string, std::string>{
                       {"exact.log", "2;"}, {"long.md", "4;"}, {"prod.env", "1;"}}));
}

TEST(PiiCollector, ZeroByteAndInvalidLinesStillCount) {
  if (!pii_patterns_available()) GTEST_SKIP() << "no regular-expression library in this build";
  PiiRoot r;
  r.root().write("Documents\\a.txt",
                 std::string("a@b.cd\0x\n", 9) + "\xc3\x28 a@b.cd\n" + "a@b.cd");
  PageSink sink(100);
  ASSERT_TRUE(r.collect(sink));
  ASSERT_EQ(sink.records().size(), 1u);
  EXPECT_EQ(testing::field_text(sink.records()[0], "line"), "3");
}

TEST(PiiCollector, SeventyAddressesStopTheFile) {
  if (!pii_patterns_available()) GTEST_SKIP() << "no regular-expression library in this build";
  PiiRoot r;
  std::string line;
  for (int i = 0; i < 70; ++i) line += "u" + std::to_string(i) + "@example.com ";
  r.root().write("Documents\\many.csv", line + "\nlast@example.com\n");
  PageSink sink(1000);
  auto stats = r.collect(sink);
  ASSERT_TRUE(stats);
  EXPECT_EQ(sink.records().size(), 64u);
  for (const ArtifactRecord& rec : sink.records()) EXPECT_EQ(testing::field_text(rec, "line"), "1");
}

class RefusedOpen final : public testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  Result<std::unique_ptr<platform::ReadHandle>> open_read(const std::string& p) const override {
    if (winpath::file_name(p) == "locked.txt") return make_error("Access is denied. (os error 5)");
    return inner().open_read(p);
  }
  Result<platform::FileInfo> stat(const std::string& p) const override {
    if (winpath::file_name(p) == "undated.txt") return make_error("Access is denied. (os error 5)");
    return inner().stat(p);
  }
};

TEST(PiiCollector, UnreadableFileIsAWarningAndUnknownTimeIs1970) {
  if (!pii_patterns_available()) GTEST_SKIP() << "no regular-expression library in this build";
  PiiRoot r;
  r.root().write("Documents\\locked.txt", "a@b.cd\n");
  r.root().write("Documents\\undated.txt", "a@b.cd\n");
  r.root().ctx().fs = std::make_unique<RefusedOpen>(std::move(r.root().ctx().fs));
  PageSink sink(100);
  auto stats = r.collect(sink);
  ASSERT_TRUE(stats);
  EXPECT_THAT(stats->warnings,
              ElementsAre(r.final_docs("locked.txt") + ": Access is denied. (os error 5)"));
  ASSERT_EQ(sink.records().size(), 1u);
  EXPECT_EQ(sink.records()[0].timeline_ts, UtcTime{});
  EXPECT_EQ(sink.records()[0].timestamps.at("observed"), UtcTime{});
}

TEST(PiiCollector, SinkCapEndsTheRead) {
  if (!pii_patterns_available()) GTEST_SKIP() << "no regular-expression library in this build";
  PiiRoot r;
  r.root().write("Documents\\a.txt", "a@b.cd c@d.ef g@h.ij\n");
  PageSink sink(2);
  auto stats = r.collect(sink);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->emitted_records, 2u);
  EXPECT_TRUE(stats->truncated);
}

TEST(PiiCollector, OneWorkerAndManyGiveTheSameRecordsWarningsAndCut) {
  if (!pii_patterns_available()) GTEST_SKIP() << "no regular-expression library in this build";
  PiiRoot r;
  // More files than one batch, an unreadable one, and a sink that fills inside a later
  // batch.
  for (int i = 0; i < 200; ++i) {
    const std::string name = (i == 70 ? std::string("locked") : "n" + std::to_string(i)) + ".txt";
    r.root().write("Documents\\d" + std::to_string(i % 7) + "\\" + name,
                   i % 3 == 0 ? "x\nmail u" + std::to_string(i) + "@example.org\n" : "nothing\n");
  }
  r.root().ctx().fs = std::make_unique<RefusedOpen>(std::move(r.root().ctx().fs));
  struct Run {
    std::vector<std::string> ids;
    std::vector<std::string> warnings;
    bool truncated = false;
  };
  auto run = [&](std::size_t workers) {
    ScopedScanWorkers scoped(workers);
    PageSink sink(50);
    auto stats = r.collect(sink);
    EXPECT_TRUE(stats);
    Run out;
    for (const ArtifactRecord& rec : sink.records()) out.ids.push_back(rec.record_id);
    if (stats) {
      out.warnings = stats->warnings;
      out.truncated = stats->truncated;
    }
    return out;
  };
  const Run one = run(1);
  const Run many = run(8);
  EXPECT_EQ(one.ids.size(), 50u);
  EXPECT_TRUE(one.truncated);
  EXPECT_EQ(one.warnings.size(), 1u);
  EXPECT_EQ(many.ids, one.ids);
  EXPECT_EQ(many.warnings, one.warnings);
  EXPECT_EQ(many.truncated, one.truncated);
}

TEST(PiiCollector, ScopeRefusals) {
  PiiRoot r;
  PageSink sink(10);
  auto named = r.collect(sink, ArtifactScope{NamedScope{"docs"}});
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().display(),
            "invalid request: pii-scanner requires a Path scope, got Named(docs)");
  auto outside = r.collect(sink, ArtifactScope{PathScope{"C:\\Windows"}});
  ASSERT_FALSE(outside);
  EXPECT_THAT(outside.error().display(), ::testing::StartsWith("invalid request: invalid root: "));
  r.root().ctx().env =
      std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{});
  auto unset = r.collect(sink);
  ASSERT_FALSE(unset);
  EXPECT_EQ(unset.error().display(),
            "invalid request: pii-scanner could not resolve a default root (USERPROFILE missing)");
}

}  // namespace
}  // namespace corvantix::forensics
