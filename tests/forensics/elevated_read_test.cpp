// A read of an admin-only collector through the real elevated worker: the Linux stand-in
// starts the test binary itself as the worker, which reads with its own collector
// (worker_collector.h) and answers the page; a declined prompt answers its own text.
// Both sides append their audit line.
#include "forensics/elevated_read.h"

#include <gtest/gtest.h>

#include "forensics/forensic_audit.h"
#include "forensics/page_json.h"
#include "forensics/stub_collectors.h"
#include "forensics/worker_collector.h"
#include "support/temp_root.h"
#include "wire/json.h"
#ifndef _WIN32
#include <stdlib.h>

#include "platform/linux/standin.h"
#endif

namespace corvantix::forensics {
namespace {

// The client end over a fake runner: what it sends, and each outcome as the read sees it.
TEST(RunElevatedRead, SendsOneTaskWithTheWholeRequestAndKeepsTheResultsAsTheyCame) {
  ForensicReadRequest request;
  request.artifact_id = "executed-programs";
  request.query.scope = NamedScope{"prefetch"};
  request.cursor = "c1";
  struct Case {
    const char* rule;
    elevated::ElevatedRunResult run;
    std::string outcome;
  } cases[] = {
      {"every result in order",
       {{{true, "page"}, {false, "second"}}, std::nullopt},
       "ok page; failed second; "},
      {"no result at all", {{}, std::nullopt}, ""},
      {"the run's error as its text",
       {{}, elevated::ElevatedRunError::worker_failed(3)},
       "Elevated worker exited with code 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    std::vector<std::vector<elevated::ElevatedTask>> sent;
    elevated::ElevatedTaskRunner runner = [&](std::vector<elevated::ElevatedTask> tasks) {
      sent.push_back(std::move(tasks));
      return c.run;
    };
    Result<std::vector<ElevatedAnswer>> answers = run_elevated_read(runner, request);
    std::string outcome;
    if (!answers) outcome = answers.error();
    for (const ElevatedAnswer& a : answers ? *answers : std::vector<ElevatedAnswer>{}) {
      outcome += std::string(a.ok ? "ok " : "failed ") + a.message + "; ";
    }
    EXPECT_EQ(outcome, c.outcome);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::vector<elevated::ElevatedTask>{elevated::ReadForensic{request}});
  }
}

#ifndef _WIN32
// Sets a variable of this process (which the stand-in's prompt reads) for one test.
class ScopedHostVariable {
 public:
  ScopedHostVariable(const char* name, const char* value) : name_(name) {
    ::setenv(name, value, 1);
  }
  ~ScopedHostVariable() { ::unsetenv(name_); }
  ScopedHostVariable(const ScopedHostVariable&) = delete;
  ScopedHostVariable& operator=(const ScopedHostVariable&) = delete;

 private:
  const char* name_;
};

class ElevatedReadThroughTheWorker : public ::testing::Test {
 protected:
  ElevatedReadThroughTheWorker() {
    // The same id as the worker's collector; this process has no administrator rights,
    // so it must hand the read on rather than collect.
    (void)registry_.register_collector(testing::stub_collector(
        std::string(testing::kWorkerCollectorId),
        [](const CollectContext&, RecordSink&) -> ForensicResult<ReadStats> {
          ADD_FAILURE() << "collected in the process without administrator rights";
          return ReadStats{};
        },
        true));
  }

  Result<Wire> read(const ForensicReadRequest& request) {
    elevated::ElevatedTaskRunner runner = [this](std::vector<elevated::ElevatedTask> tasks) {
      return elevated::run_elevated_tasks({root_.ctx(), *elevation_, *identity_}, std::move(tasks));
    };
    ReadEnv env{root_.ctx(), registry_, [] { return false; },
                [&runner](const ForensicReadRequest& r) { return run_elevated_read(runner, r); }};
    return read_artifact_page(env, request);
  }

  // The audit lines without ts and durationMs, which the clocks decide.
  std::vector<wire::Json> audit_lines() {
    std::vector<wire::Json> out;
    const std::string text =
        root_.ctx().fs->read_file(forensic_audit_path(root_.ctx())).value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      auto line = wire::parse_json(text.substr(start, end - start));
      EXPECT_TRUE(line.ok()) << text;
      if (line) {
        line->erase("ts");
        line->erase("durationMs");
        out.push_back(std::move(*line));
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }

  std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    auto temp = root_.ctx().folders->path(platform::KnownFolder::Temp);
    auto entries = root_.ctx().fs->list_dir(temp.value_or(""));
    if (!entries) return out;
    for (const auto& e : *entries) {
      if (e.name.starts_with("corvantix-elev-")) out.push_back(e.name);
    }
    return out;
  }

  testing::TempRoot root_;
  ArtifactRegistry registry_;
  std::unique_ptr<platform::Elevation> elevation_ =
      platform::linux_standin::make_elevation(root_.ctx(), root_.host_root());
  std::unique_ptr<platform::ShellIdentity> identity_ = platform::make_system_shell_identity();
};

TEST_F(ElevatedReadThroughTheWorker, AnAcceptedPromptAnswersThePageTheWorkerRead) {
  ForensicReadRequest request;
  request.artifact_id = std::string(testing::kWorkerCollectorId);
  request.query.scope = PathScope{"C:\\Users\\Public \"quoted\""};
  request.limits.max_records = 2;
  Result<Wire> page = read(request);
  ASSERT_TRUE(page.ok()) << page.error();

  // The worker read with the whole request (scope and cap) and as elevated.
  Wire expected;
  for (int i = 0; i < 2; ++i) {
    ArtifactRecord record;
    record.record_id = "w" + std::to_string(i);
    record.artifact_id = testing::kWorkerCollectorId;
    record.record_kind = "entry";
    record.primary = "C:\\Users\\Public \"quoted\"";
    record.fields.push_back({"elevated", true, Redaction::public_value});
    expected.records.push_back(std::move(record));
  }
  expected.stats.scanned_sources = 3;
  expected.stats.emitted_records = 2;
  expected.stats.truncated = true;
  expected.stats.warnings = {"read by the worker"};
  EXPECT_EQ(*write_forensic_page_json(*page), *write_forensic_page_json(expected));

  // One line from the worker's own read, then the client's.
  const wire::Json line = wire::Json::parse(
      R"({"eventType":"forensic_read","artifactId":"standin-admin","recordCount":2,"ok":true})");
  EXPECT_EQ(audit_lines(), (std::vector<wire::Json>{line, line}));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(ElevatedReadThroughTheWorker, ADeclinedPromptAnswersItsErrorAndReadsNothing) {
  ScopedHostVariable decline("CORVANTIX_STANDIN_UAC", "decline");
  ForensicReadRequest request;
  request.artifact_id = std::string(testing::kWorkerCollectorId);
  Result<Wire> page = read(request);
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error(), "Elevation cancelled (UAC declined)");
  EXPECT_EQ(audit_lines(),
            (std::vector<wire::Json>{wire::Json::parse(
                R"({"eventType":"forensic_read","artifactId":"standin-admin","recordCount":0,)"
                R"x("ok":false,"error":"Elevation cancelled (UAC declined)"})x")}));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace corvantix::forensics
