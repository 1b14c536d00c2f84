#include "commands/disk_commands.h"

#include <string>
#include <utility>

#include "commands/app_state.h"
#include "commands/housekeeping_commands.h"
#include "disk/disk_space.h"
#include "disk/empty_folders.h"
#include "disk/treemap.h"
#include "platform/context.h"
#include "runtime/runtime.h"
#include "wire/writer.h"

namespace corvantix::commands {

namespace {

// A fresh flag in the slot as the start is dispatched, before its job exists: a cancel
// sent right behind the start reaches this run (and stops it at its first entry), and
// an older run keeps its own flag, out of reach. Only a start whose arguments decode
// takes the slot.
void install_fresh_flag(CommandEnv& env, runtime::CancelSlot& slot) {
  runtime::CancelFlag flag;
  slot.set(flag);
  env.cancel = flag;
}

void prepare_treemap(CommandEnv& env, const wire::Arguments& args) {
  if (!wire::arg_text("treemap_scan", "root", args)) return;
  if (!wire::arg<std::uint64_t>("treemap_scan", "topN", args)) return;
  install_fresh_flag(env, env.state.treemap_cancel);
}

void prepare_empty_folders(CommandEnv& env, const wire::Arguments& args) {
  if (!wire::arg_text("find_empty_folders", "root", args)) return;
  install_fresh_flag(env, env.state.empty_folders_cancel);
}

// The flag of this run: the one its dispatch installed (a body called without the
// dispatcher installs its own here).
runtime::CancelFlag run_flag(CommandEnv& env, runtime::CancelSlot& slot) {
  if (!env.cancel) install_fresh_flag(env, slot);
  return *env.cancel;
}

// A cancel stops the run that was newest when the cancel arrived, as on the window
// thread, where arriving and running are one step: the flag is taken as the request is
// dispatched (a flag of no run when the slot is empty), not when the serial thread gets
// to it, by which time a later start may hold the slot.
void prepare_cancel(CommandEnv& env, runtime::CancelSlot& slot) {
  env.cancel = slot.get().value_or(runtime::CancelFlag());
}

void prepare_cancel_treemap(CommandEnv& env, const wire::Arguments&) {
  prepare_cancel(env, env.state.treemap_cancel);
}

void prepare_cancel_empty_folders(CommandEnv& env, const wire::Arguments&) {
  prepare_cancel(env, env.state.empty_folders_cancel);
}

Result<std::string> cancel_slot(CommandEnv& env, runtime::CancelSlot& slot) {
  if (env.cancel) {
    env.cancel->cancel();
  } else if (auto flag = slot.get()) {
    flag->cancel();
  }
  return std::string("null");
}

Result<std::string> treemap_body(CommandEnv& env, const wire::Arguments& args) {
  auto root = wire::arg_text("treemap_scan", "root", args);
  if (!root) return std::move(root).take_error();
  auto top_n = wire::arg<std::uint64_t>("treemap_scan", "topN", args);
  if (!top_n) return std::move(top_n).take_error();
  const disk::TreemapRun run{*env.ctx.fs, run_flag(env, env.state.treemap_cancel),
                             [events = env.events](std::string payload) {
                               events.emit(std::string(disk::treemap_progress_event),
                                           std::move(payload));
                             }};
  auto job = env.runtime.spawn_blocking([&] { return disk::scan_treemap(run, *root, *top_n); });
  auto outcome = job.join();
  if (!outcome) return std::move(outcome).take_error();
  if (!*outcome) return std::move(*outcome).take_error();
  return wire::encode(**outcome);
}

Result<std::string> cancel_treemap_body(CommandEnv& env, const wire::Arguments&) {
  return cancel_slot(env, env.state.treemap_cancel);
}

Result<std::string> empty_folders_body(CommandEnv& env, const wire::Arguments& args) {
  auto root = wire::arg_text("find_empty_folders", "root", args);
  if (!root) return std::move(root).take_error();
  const runtime::CancelFlag flag = run_flag(env, env.state.empty_folders_cancel);
  const platform::FileSystem& fs = *env.ctx.fs;
  auto job =
      env.runtime.spawn_blocking([&] { return disk::collect_empty_folders(fs, *root, flag); });
  auto outcome = job.join();
  if (!outcome) return std::move(outcome).take_error();
  return wire::encode(*outcome);
}

Result<std::string> cancel_empty_folders_body(CommandEnv& env, const wire::Arguments&) {
  return cancel_slot(env, env.state.empty_folders_cancel);
}

Result<std::string> disk_space_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking(
      [&] { return disk::read_fixed_drive_space(ctx.volumes.get(), *ctx.env); });
  auto outcome = job.join();
  if (!outcome) return make_error("disk task: " + outcome.error());
  return wire::encode(*outcome);
}

}  // namespace

std::vector<CommandSpec> disk_commands() {
  std::vector<CommandSpec> rows = {
      {"treemap_scan", Mode::background, treemap_body, prepare_treemap},
      {"cancel_treemap_scan", Mode::synchronous, cancel_treemap_body, prepare_cancel_treemap},
      {"find_empty_folders", Mode::background, empty_folders_body, prepare_empty_folders},
      {"cancel_find_empty_folders", Mode::synchronous, cancel_empty_folders_body,
       prepare_cancel_empty_folders},
      {"get_disk_space", Mode::background, disk_space_body},
  };
  for (CommandSpec& row : housekeeping_commands()) rows.push_back(row);
  return rows;
}

}  // namespace corvantix::commands
