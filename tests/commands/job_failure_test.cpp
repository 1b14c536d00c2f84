// What each background command answers when its blocking work fails: the runtime is shut
// down before the command runs, so every spawn_blocking is cancelled at once ("task N
// was cancelled") and the body's own answer for a failed job comes back, without any of
// the work running.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/command_table.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::commands {
namespace {

struct FailedJobRow {
  const char* command;
  const char* args;
  // The answer's JSON text, or "err:" and the rejection text with the job's number as N.
  std::string answer;
};

std::string with_job_number_as_n(const std::string& text) {
  return std::regex_replace(text, std::regex("task [0-9]+ "), "task N ");
}

TEST(FailedJob, EachBackgroundCommandAnswersItsOwnSubstitute) {
  const std::vector<FailedJobRow> rows = {
      // Health and maintenance: neutral defaults, a "join error" record, a rejection.
      {"get_health_snapshot", "{}", R"({"generatedAt":"","metrics":[]})"},
      {"start_health_snapshot", "{}", R"({"generatedAt":"","metrics":[]})"},
      {"smart_score", "{}", R"({"overall":0,"computedAt":"","subscores":[]})"},
      {"drift_take_snapshot", "{}",
       R"({"timestamp":"","file":"","apps":0,"startup":0,"services":0,"tasks":0,"drivers":0})"},
      {"drift_list_snapshots", "{}", "[]"},
      {"drift_diff", R"({"beforeFile":"a.json","afterFile":"b.json"})", "null"},
      {"drift_delete_snapshot", R"({"file":"a.json"})", "false"},
      {"boot_report", "{}", R"({"events":[],"degradations":[],"averageMs":0,"lastMs":0})"},
      {"create_restore_point", R"({"description":"before"})",
       R"({"ok":false,"message":"join error","createdAt":""})"},
      {"cancel_maintenance_task", R"({"id":"sfc"})", "false"},
      {"run_maintenance_task", R"({"id":"sfc"})", "err:task N was cancelled"},
      // Disk space tools: empty reports, a prefixed rejection.
      {"duplicate_finder_scan", R"({"options":{"roots":["C:\\Data"]}})",
       R"({"groups":[],"rootsScanned":[],"rootsSkipped":[],"filesVisited":0,"filesHashed":0,)"
       R"("errors":0,"elapsedMs":0,"capped":false,"groupCapReached":false})"},
      {"duplicate_finder_delete", R"({"targets":[]})",
       R"({"deleted":[],"refused":[],"errors":[],"bytesFreed":0})"},
      {"get_disk_space", "{}", "err:disk task: task N was cancelled"},
      // Profiles, Spotlight, language packs and disk images.
      {"list_old_profiles", "{}", "[]"},
      {"delete_old_profile", R"({"path":"C:\\Users\\old"})", "err:task N was cancelled"},
      {"extract_spotlight", R"({"target":"C:\\Pictures"})", "err:task N was cancelled"},
      {"language_files_list", "{}",
       R"({"entries":[],"activeCodes":[],"systemDefault":null,"totalBytes":0,"idleBytes":0})"},
      {"language_files_remove", R"({"code":"de-DE"})",
       R"({"code":"","ok":false,"message":"background task failed"})"},
      {"list_disk_images", "{}", "[]"},
      // Changes answered by a record with "join error".
      {"shred_file", R"({"path":"C:\\secret.txt","passes":3})",
       R"({"path":"","ok":false,"message":"join error","bytes":0})"},
      {"set_tweak", R"({"id":"x","apply":true})",
       R"({"id":"","ok":false,"tweaked":false,"message":"join error"})"},
      {"set_privacy_toggle", R"({"id":"x","harden":true})",
       R"({"id":"","ok":false,"hardened":false,"message":"join error"})"},
      {"set_context_menu_disabled", R"({"id":"x","disabled":true})",
       R"({"id":"","ok":false,"disabled":false,"message":"join error"})"},
      {"check_for_updates", "{}",
       R"({"available":false,"latestVersion":"","currentVersion":"0.5.1","notes":"join error",)"
       R"("publishedAt":"","assetUrl":"","assetName":"","htmlUrl":"","expectedSha256Url":""})"},
      {"download_update",
       R"({"assetUrl":"https://a.example/x.msi","assetName":"x.msi","expectedSha256Url":"https://a.example/x.sha256"})",
       R"({"ok":false,"localPath":"","bytes":0,"message":"join error","verified":false,"sha256":""})"},
      {"install_update", R"({"localPath":"C:\\x.msi"})", R"({"ok":false,"message":"join error"})"},
  };
  testing::TempRoot root;
  AppState state;
  runtime::Runtime stopped;
  stopped.shutdown();
  auto queue = std::make_shared<runtime::OutboundQueue>();
  CommandEnv env{state, stopped, runtime::EventSink(queue), root.ctx()};
  for (const FailedJobRow& row : rows) {
    SCOPED_TRACE(row.command);
    const CommandSpec* spec = built_command_table().find(row.command);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->mode, Mode::background);
    Result<wire::Json> args = wire::parse_json(row.args);
    ASSERT_TRUE(args) << args.error();
    Result<std::string> answer = spec->body(env, wire::Arguments(*args));
    EXPECT_EQ(answer ? *answer : "err:" + with_job_number_as_n(answer.error()), row.answer);
  }
}

}  // namespace
}  // namespace corvantix::commands
