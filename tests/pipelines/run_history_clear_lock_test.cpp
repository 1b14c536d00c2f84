// Clearing a pipeline's history while another process holds the history's lock in the
// middle of an append: the clear waits for the lock, so the runs that append writes back
// are cleared after it, not left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "commands/app_state.h"
#include "commands/pipeline_run_commands.h"
#include "inbox/inbox_fakes.h"
#include "pipelines/run_history.h"
#include "platform/native_path.h"
#include "runtime/gate.h"
#include "runtime/runtime.h"
#include "support/forwarding_file_system.h"
#include "wire/json.h"

namespace corvantix::pipelines {
namespace {

PipelineRunReport cleared_report(const std::string& run_id) {
  PipelineRunReport r;
  r.run_id = run_id;
  r.pipeline_id = "nightly";
  r.pipeline_name = "Nightly";
  r.started_at = testing::sample_instant(0);
  r.finished_at = testing::sample_instant(0);
  return r;
}

// Where the clear got to: `reached` opens when it asks for the lock or when it ends,
// whichever comes first; the lock is then held shut until `open` opens.
struct ClearProgress {
  testing::Gate reached{1};
  testing::Gate open{1};
  std::atomic<bool> asked_for_lock{false};
  std::atomic<bool> ended{false};

  void ask() {
    asked_for_lock = true;
    reached.count_down();
    open.wait();
  }
  void end() {
    ended = true;
    reached.count_down();
  }
};

// A lock holder of its own: every acquisition waits at the gate.
class GatedLocks final : public platform::ProcessLocks {
 public:
  explicit GatedLocks(ClearProgress& progress) : progress_(progress) {}
  Result<std::unique_ptr<platform::HeldProcessLock>> acquire(
      const std::string& path) const override {
    path_ = path;
    progress_.ask();
    return std::unique_ptr<platform::HeldProcessLock>(
        std::make_unique<platform::HeldProcessLock>());
  }
  const std::string& path() const { return path_; }

 private:
  ClearProgress& progress_;
  mutable std::string path_;
};

class ClearUnderLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(append_pipeline_run(ctx(), locks_, cleared_report("r1")));
    auto text = ctx().fs->read_file(file());
    ASSERT_TRUE(text) << text.error();
    read_by_other_append_ = *text;
  }
  platform::Context& ctx() { return root_.ctx(); }
  std::string file() { return pipeline_runs_file(pipeline_runs_dir(ctx()), "nightly"); }

  // What the other process's append, which read the history before the clear came,
  // writes when it goes on.
  void other_append_writes_back() {
    ASSERT_TRUE(ctx().fs->write_file(file(), read_by_other_append_));
  }

  testing::InboxRoot root_;
  testing::FakeLocks locks_;
  std::string read_by_other_append_;
};

TEST_F(ClearUnderLock, TheClearWaitsForTheHistorysLockAndClearsWhatTheAppendWroteBack) {
  ClearProgress progress;
  GatedLocks held_elsewhere(progress);
  Status cleared = Status::success();
  std::thread clear([&] {
    cleared = clear_pipeline_runs(ctx(), held_elsewhere, "nightly");
    progress.end();
  });
  progress.reached.wait();
  EXPECT_TRUE(progress.asked_for_lock);
  EXPECT_FALSE(progress.ended) << "the clear went on without the lock";
  EXPECT_EQ(held_elsewhere.path(), file());
  other_append_writes_back();
  progress.open.count_down();
  clear.join();
  EXPECT_TRUE(cleared) << cleared.error();
  EXPECT_FALSE(ctx().fs->exists(file()));
}

#ifndef _WIN32
// Lets the test see the clear reach for the lock file behind the context's own drive,
// the last step before it waits there.
class LockFileGate final : public testing::ForwardingFileSystem, public platform::NativePaths {
 public:
  LockFileGate(std::unique_ptr<platform::FileSystem> inner, ClearProgress& progress)
      : ForwardingFileSystem(std::move(inner)), progress_(progress) {}
  Result<std::string> native_path(const std::string& path) const override {
    if (path.ends_with(".json.lock")) progress_.ask();
    return platform::native_path(inner(), path);
  }

 private:
  ClearProgress& progress_;
};

TEST_F(ClearUnderLock, TheCommandWaitsForTheLockFileOfTheContextsRoot) {
  // Another holder of the real lock of this root's history file.
  auto other_locks = platform::make_process_locks(ctx());
  auto held = other_locks->acquire(file());
  ASSERT_TRUE(held) << held.error();

  ClearProgress progress;
  ctx().fs = std::make_unique<LockFileGate>(std::move(ctx().fs), progress);
  AppState state;
  runtime::Runtime runtime{runtime::RuntimeOptions{1, 1}};
  runtime::EventSink events;
  Result<std::string> answer = make_error("not run");
  std::thread clear([&] {
    for (const commands::CommandSpec& row : commands::pipeline_run_commands()) {
      if (row.name != "clear_pipeline_runs") continue;
      commands::CommandEnv env{state, runtime, events, ctx()};
      answer =
          row.body(env, wire::Arguments(wire::parse_json(R"({"pipelineId":"nightly"})").value()));
    }
    progress.end();
  });
  progress.reached.wait();
  EXPECT_TRUE(progress.asked_for_lock);
  EXPECT_FALSE(progress.ended) << "the clear went on without the lock";
  progress.open.count_down();  // on to the lock file, which the other holder keeps
  other_append_writes_back();
  held.value().reset();
  clear.join();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "null");
  EXPECT_FALSE(ctx().fs->exists(file()));
}
#endif

}  // namespace
}  // namespace corvantix::pipelines
