// The stores survive a crash in the middle of a write: a child rewrites every JSON store
// and appends to the logs in rounds and is killed (SIGKILL) at random moments; after each kill
// every store reads as the last round the child finished or the one it was writing, and
// every log line is whole (none torn, none hiding the lines after it). A new store gets
// its writes in tests/tools/store_writer.cpp and its check here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "cleanup/audit_log.h"
#include "cleanup/scan_history.h"
#include "core/winpath.h"
#include "forensics/forensic_audit.h"
#include "inbox/inbox_fakes.h"
#include "inbox/notification_inbox.h"
#include "modules/module_folders.h"
#include "modules/module_meta.h"
#include "pipelines/pipeline_store.h"
#include "pipelines/run_history.h"
#include "platform/registry.h"
#include "startup/state_file.h"
#include "support/crash_rounds.h"
#include "support/test_paths.h"
#include "wire/json.h"

namespace corvantix {
namespace {

std::string writer_program() {
  // The build folder lies outside the stand-in root: drive Z: is the host's "/".
  return "Z:" + winpath::to_backslashes(::corvantix::testing::test_bin_dir() + "/store_writer");
}

// A number the child wrote must be the round it confirmed last or one it began after it.
void expect_old_or_new(const char* store, std::uint64_t found,
                       const testing::Confirmed& confirmed) {
  EXPECT_TRUE(found >= confirmed.last && found <= confirmed.begun)
      << store << " holds round " << found << " after round " << confirmed.last;
}

// The rounds a store lists: growing, ending with the last round or one begun after it,
// and every confirmed round since the store's oldest still there (none hidden).
void expect_rounds(const char* store, const std::vector<std::uint64_t>& rounds,
                   const testing::Confirmed& confirmed) {
  for (std::size_t i = 1; i < rounds.size(); ++i) {
    ASSERT_LT(rounds[i - 1], rounds[i]) << store << " repeats or reorders round " << rounds[i];
  }
  if (rounds.empty()) {
    EXPECT_EQ(confirmed.last, 0u) << store << " is empty after round " << confirmed.last;
    return;
  }
  expect_old_or_new(store, rounds.back(), confirmed);
  for (std::uint64_t round : confirmed.rounds) {
    if (round < rounds.front()) continue;
    EXPECT_TRUE(std::binary_search(rounds.begin(), rounds.end(), round))
        << store << " lost the confirmed round " << round;
  }
}

// The rounds of an append-only log's lines, oldest file first, read from the member
// `key` ("round-<g>"): every line must be whole.
std::vector<std::uint64_t> logged_rounds(platform::Context& ctx,
                                         const std::vector<std::string>& paths, const char* key) {
  std::vector<std::uint64_t> rounds;
  for (const std::string& path : paths) {
    auto text = ctx.fs->read_file(path);
    if (!text) continue;
    EXPECT_TRUE(text->empty() || text->back() == '\n') << path << " ends inside a line";
    std::string_view rest = *text;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      auto value = wire::parse_json(line);
      if (!value) {
        ADD_FAILURE() << "torn line in " << path << ": " << line.substr(0, 80);
        continue;
      }
      const std::string target = (*value)[key].get<std::string>();
      if (target.starts_with("round-")) rounds.push_back(std::stoull(target.substr(6)));
    }
  }
  return rounds;
}

TEST(StoresUnderCrash, EveryStoreReadsAsTheOldOrTheNewRound) {
  testing::InboxRoot root;
  platform::Context& ctx = root.ctx();
  // The audit log starts just below its rotation size, so the rounds move it aside. Its
  // lines are long, so that reading the log back after every kill parses a thousand lines
  // rather than a hundred thousand (most of this test's time under the sanitizers).
  const std::string seed_line =
      R"({"ts":"2026-12-15T18:00:00+00:00","action":"write","target":"seed-)" +
      std::string(10'000, 's') +
      R"(","bytes":0,"ok":true,"error":null})"
      "\n";
  std::string seed;
  while (seed.size() + seed_line.size() < cleanup::kAuditRotateBytes - 30'000) seed += seed_line;
  ASSERT_TRUE(ctx.fs->create_directories(root.data_dir()));
  ASSERT_TRUE(ctx.fs->write_file(cleanup::audit_log_path(ctx), seed));
  auto emulated = platform::linux_standin::make_registry(root.root().host_root());

  auto spec_for = [&](std::uint64_t first) {
    platform::ProcessSpec spec;
    spec.program = writer_program();
    spec.args = {root.local(), std::to_string(first), "registry"};
    spec.env = {{"CORVANTIX_WINROOT", root.root().host_root()}};
    return spec;
  };
  auto check = [&](const testing::Confirmed& confirmed) {
    const auto meta = read_module_meta(ctx, module_meta_path(ctx));
    if (auto it = meta.find("crash"); it != meta.end()) {
      expect_old_or_new("module meta", it->second.last_items, confirmed);
    } else {
      EXPECT_EQ(confirmed.last, 0u) << "module meta lost its entry after round " << confirmed.last;
    }

    std::vector<std::uint64_t> runs;
    for (const auto& run : cleanup::read_scan_history(ctx, cleanup::scan_history_path(ctx))) {
      runs.push_back(run.total_items);
    }
    expect_rounds("scan history", runs, confirmed);

    std::vector<std::uint64_t> notes;
    for (const auto& entry : inbox::read_notification_inbox(ctx)) {
      notes.push_back(std::stoull(entry.run_id.value_or("0")));
    }
    expect_rounds("inbox", notes, confirmed);

    const std::vector<std::uint64_t> audit = logged_rounds(
        ctx, {cleanup::audit_log_rotated_path(ctx), cleanup::audit_log_path(ctx)}, "target");
    expect_rounds("audit log", audit, confirmed);
    // The program's own reader sees every line too.
    std::size_t read_rounds = 0;
    for (const auto& entry : cleanup::read_audit_log(ctx)) {
      if (entry.target.starts_with("round-")) ++read_rounds;
    }
    EXPECT_EQ(read_rounds, audit.size());

    // The pipeline's file is rewritten whole through a temporary sibling: the listing
    // (which skips files that do not parse) shows it with an old or a new name, and never
    // the temporary file.
    const std::vector<pipelines::Pipeline> listed = pipelines::list_pipelines(ctx);
    if (listed.empty()) {
      EXPECT_EQ(confirmed.last, 0u) << "the pipeline was lost after round " << confirmed.last;
    } else {
      ASSERT_EQ(listed.size(), 1u) << listed[1].id;
      EXPECT_EQ(listed[0].id, "crash");
      ASSERT_TRUE(listed[0].name.starts_with("round ")) << listed[0].name;
      expect_old_or_new("pipeline", std::stoull(listed[0].name.substr(6)), confirmed);
      EXPECT_EQ(listed[0].description.size(), 6000u);
    }

    expect_rounds("forensic audit log",
                  logged_rounds(ctx, {forensics::forensic_audit_path(ctx)}, "artifactId"),
                  confirmed);

    // The startup state is rewritten whole: a file that does not decode would make every
    // toggle refuse, so it must always decode.
    const startup::LoadedState state = startup::load_startup_state(ctx);
    EXPECT_FALSE(state.unreadable.has_value()) << state.unreadable.value_or("");
    if (auto it = state.state.disabled.find("reg::crash"); it != state.state.disabled.end()) {
      const auto& record = std::get<startup::RegistryRecord>(it->second);
      expect_old_or_new("startup state", std::stoull(record.command), confirmed);
      EXPECT_EQ(record.command.size(), std::to_string(std::stoull(record.command)).size() + 6000);
    } else {
      EXPECT_EQ(confirmed.last, 0u) << "the startup state lost its record";
    }

    // The run history, newest first, holds the last 50 runs.
    std::vector<std::uint64_t> runs_listed;
    for (const auto& report : pipelines::list_pipeline_runs(ctx, "crash", std::nullopt)) {
      runs_listed.insert(runs_listed.begin(), std::stoull(report.run_id));
    }
    expect_rounds("run history", runs_listed, confirmed);

    // A user module saved over itself: the manifest always parses, with an old or new name.
    if (auto manifest =
            ctx.fs->read_file(winpath::join(user_modules_dir(ctx), "crash\\manifest.json"))) {
      auto value = wire::parse_json(*manifest);
      ASSERT_TRUE(value && value->is_object()) << "a torn user module: " << manifest->substr(0, 80);
      const std::string name = (*value)["name"].get<std::string>();
      ASSERT_TRUE(name.starts_with("round ")) << name;
      expect_old_or_new("user module", std::stoull(name.substr(6)), confirmed);
    } else {
      EXPECT_EQ(confirmed.last, 0u) << "the user module was lost after round " << confirmed.last;
    }

    auto key =
        emulated->open_key(platform::RegistryHive::current_user, "Software\\CorvantixCrashTest");
    if (!key) {
      EXPECT_EQ(confirmed.last, 0u) << "the registry lost its key: " << key.error();
      return;
    }
    auto value = (*key)->value("round");
    ASSERT_TRUE(value && *value) << "the registry lost its value";
    const std::string& data = (**value).data;
    ASSERT_EQ(data.size(), 4u);
    std::uint64_t round = 0;
    for (int i = 3; i >= 0; --i) round = (round << 8) | static_cast<unsigned char>(data[i]);
    expect_old_or_new("registry", round, confirmed);
  };

  testing::run_crash_rounds(*ctx.processes, testing::CrashRounds{}, spec_for, check);
  // The rounds went past the rotation: both generations were read.
  EXPECT_TRUE(ctx.fs->exists(cleanup::audit_log_rotated_path(ctx)));
}

}  // namespace
}  // namespace corvantix
