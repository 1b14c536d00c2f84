// The running-apps rows through the command table: what a crashed job answers, the
// audit lines of sleep and wake, the refusal of an instance without its start time,
// and the excluded rows' answers.
#include "commands/performance_commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "cleanup/audit_log.h"
#include "commands/app_state.h"
#include "commands/command_table.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::commands {
namespace {

// Reading either running-apps file crashes, as a broken disk driver might.
class CrashingStores final : public testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // Off at first, so only a test that sets it through stores_ sees a crash.
  bool crash = false;
  Result<std::string> read_file(const std::string& path) const override {
    // Only paths with this ending throw, so the audit log can still be read while crash is set. It
    // is an exception, not a failed Result, because the rows must survive a job that ends
    // abnormally.
    if (crash && path.ends_with("_processes.json")) throw std::runtime_error("disk on fire");
    return ForwardingFileSystem::read_file(path);
  }
};

class PerformanceRows : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fs = std::make_unique<CrashingStores>(std::move(root_.ctx().fs));
    // The raw pointer is taken before the wrapper moves into the context, which owns it from then
    // on. It is valid only as long as the context keeps this file system.
    stores_ = fs.get();
    root_.ctx().fs = std::move(fs);
  }
  // Runs a row's body directly with the given JSON text. An unknown name gives the error "no row".
  // The parsed JSON is a named local, so it outlives the Arguments made from it.
  Result<std::string> call(std::string_view name, const char* args = "{}") {
    const CommandSpec* row = built_command_table().find(name);
    if (row == nullptr) return make_error("no row");
    CommandEnv env{state_, runtime_, runtime::EventSink(queue_), root_.ctx()};
    const wire::Json parsed = wire::Json::parse(args);
    return row->body(env, wire::Arguments(parsed));
  }
  cleanup::AuditEntry last_audit() { return cleanup::read_audit_log(root_.ctx()).back(); }

  testing::TempRoot root_;
  CrashingStores* stores_ = nullptr;
  AppState state_;
  // Members are destroyed from last to first, so the runtime ends before the state and the context
  // that the rows work with.
  runtime::Runtime runtime_{runtime::RuntimeOptions{1, 1}};
  std::shared_ptr<runtime::OutboundQueue> queue_ = std::make_shared<runtime::OutboundQueue>();
};

TEST_F(PerformanceRows, ACrashedJobAnswersItsSubstituteAndIsAudited) {
  stores_->crash = true;
  // The substitute is an empty view without any error text, so the caller cannot tell a crash from
  // a machine with nothing to show.
  EXPECT_EQ(*call("list_running_apps"), R"({"active":[],"sleeping":[]})");
  const char* failed = R"({"suspended":0,"skipped":0,"error":"blocking task failed"})";
  // The arguments are complete, so the row gets as far as its job. The one requested instance is
  // not counted as skipped when the job crashes.
  EXPECT_EQ(
      *call("sleep_running_app", R"({"appId":"C:/A.exe","instances":[{"pid":5,"started_at":1}]})"),
      failed);
  cleanup::AuditEntry line = last_audit();
  EXPECT_EQ(line.action, "perf-sleep");
  EXPECT_EQ(line.target, "C:/A.exe");
  EXPECT_FALSE(line.ok);
  EXPECT_EQ(line.error, "blocking task failed");
  EXPECT_EQ(*call("wake_running_app", R"({"appId":"C:/A.exe"})"), failed);
  EXPECT_EQ(last_audit().action, "perf-wake");
  EXPECT_FALSE(last_audit().ok);
}

TEST_F(PerformanceRows, SleepAndWakeThatDoNothingAreAuditedByTheirOwnRules) {
  // An empty list is answered without an error, yet its audit line is marked as not ok.
  EXPECT_EQ(*call("sleep_running_app", R"({"appId":"C:\\A.exe","instances":[]})"),
            R"({"suspended":0,"skipped":0,"error":null})");
  EXPECT_FALSE(last_audit().ok);
  EXPECT_EQ(last_audit().bytes, 0u);
  // The raw string needs the delimiter x because its text contains a closing bracket followed by a
  // quote, which would end a plain one.
  EXPECT_EQ(
      *call("wake_running_app", R"({"appId":"C:\\A.exe"})"),
      R"x({"suspended":0,"skipped":0,"error":"no lease for this app - refusing to wake (not ours)"})x");
  EXPECT_FALSE(last_audit().ok);
  // A missing start time fails the whole call with an error, where the cases above answer with a
  // result record.
  const Result<std::string> refused =
      call("sleep_running_app", R"({"appId":"C:\\A.exe","instances":[{"pid":5}]})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "invalid args `instances` for command `sleep_running_app`: missing field `started_at`");
}

TEST_F(PerformanceRows, ExcludedRowsAnswerNullAndListTheStoredIds) {
  EXPECT_EQ(*call("list_excluded_apps"), "[]");
  EXPECT_EQ(*call("add_excluded_app", R"({"appId":"C:/Tools/App.exe"})"), "null");
  // This spelling has the same normal form as the one before, so the list below still holds one
  // id.
  EXPECT_EQ(*call("add_excluded_app", R"({"appId":"c:\\tools\\app.exe"})"), "null");
  EXPECT_EQ(*call("list_excluded_apps"), R"(["c:\\tools\\app.exe"])");
  EXPECT_EQ(*call("remove_excluded_app", R"({"appId":"C:\\TOOLS\\APP.EXE"})"), "null");
  EXPECT_EQ(*call("list_excluded_apps"), "[]");
  EXPECT_EQ(last_audit().action, "perf-exclude-remove");
}

}  // namespace
}  // namespace corvantix::commands
