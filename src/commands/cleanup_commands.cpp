/*
 * Puts the removal, shredding, audit log, scan history and reveal functions of the cleanup library
 * behind named commands. Each body takes its ports as a parameter, and with_system_ports turns it
 * into the plain function pointer a CommandSpec holds by building the system's ports around the
 * call. Bodies decode their arguments first and return the decoding error before any work starts.
 * The background ones then run their work through spawn_blocking and join it before returning,
 * which keeps the locals and ports captured by reference alive for the job.
 */
#include "commands/cleanup_commands.h"

#include <cstdint>
#include <string>
#include <utility>

#include "cleanup/audit_log.h"
#include "cleanup/audit_query.h"
#include "cleanup/removal.h"
#include "cleanup/reveal.h"
#include "cleanup/scan_history.h"
#include "cleanup/shredder.h"
#include "cleanup/user_module_removal.h"
#include "commands/app_state.h"
#include "modules/catalogue_host.h"
#include "runtime/runtime.h"
#include "wire/writer.h"

namespace corvantix::commands {

namespace {

// The JSON answer of commands that succeed without a value to report.
const std::string kNull = "null";

cleanup::RemovalPorts removal_ports(CommandEnv& env, const CleanupPorts& ports) {
  return cleanup::RemovalPorts{env.ctx, ports.bin, ports.locks};
}

Result<std::string> delete_items_body(CommandEnv& env, const wire::Arguments& args,
                                      const CleanupPorts& ports) {
  // The whole list is decoded before anything is removed.
  auto items = wire::arg<std::vector<cleanup::DeleteRequest>>("delete_items", "items", args);
  if (!items) return std::move(items).take_error();
  // Past decoding this row does not reject: whatever delete_items reports, failed entries
  // included, reaches the page as the encoded result.
  return wire::encode(cleanup::delete_items(removal_ports(env, ports), *items));
}

Result<std::string> delete_paths_body(CommandEnv& env, const wire::Arguments& args,
                                      const CleanupPorts& ports) {
  auto paths = wire::arg_text_list("delete_paths", "paths", args);
  if (!paths) return std::move(paths).take_error();
  return wire::encode(cleanup::delete_paths(removal_ports(env, ports), *paths));
}

Result<std::string> delete_user_module_body(CommandEnv& env, const wire::Arguments& args,
                                            const CleanupPorts& ports) {
  auto id = wire::arg_text("delete_user_module", "moduleId", args);
  if (!id) return std::move(id).take_error();
  // Unlike the two removals above, this one has a single status, so a failure rejects with its
  // text and success answers null.
  Status removed = cleanup::delete_user_module(env.state.manifests, removal_ports(env, ports),
                                               catalogue_host(), *id);
  if (!removed) return make_error(removed.error());
  return kNull;
}

Result<std::string> shred_file_body(CommandEnv& env, const wire::Arguments& args,
                                    const CleanupPorts& ports) {
  auto path = wire::arg_text("shred_file", "path", args);
  if (!path) return std::move(path).take_error();
  auto passes = wire::arg<std::uint8_t>("shred_file", "passes", args);
  if (!passes) return std::move(passes).take_error();

  const platform::Context& ctx = env.ctx;
  const runtime::EventSink events = env.events;
  const std::string target = *path;
  const std::uint8_t total = *passes;
  // The context and ports are borrowed, which is sound because join runs before this function
  // returns. The target is copied, and the original stays usable for the audit entry below.
  auto job = env.runtime.spawn_blocking([&ctx, &ports, events, target, total] {
    auto progress = [&](std::uint32_t pass) {
      // For pass 2 of 3 over a.txt the payload is {"pass":2,"path":"a.txt","total":3}. The path
      // goes through wire::quote because it is text inside hand-built JSON; the numbers need no
      // quoting.
      events.emit("shred://progress", "{\"pass\":" + std::to_string(pass) +
                                          ",\"path\":" + wire::quote(target) +
                                          ",\"total\":" + std::to_string(total) + "}");
    };
    return cleanup::shred_path(ctx, ports.overwriter, target, total, progress);
  });
  auto outcome = job.join();
  // A job that failed is turned into an ordinary unsuccessful result with zero bytes, so the audit
  // entry and the answer below take the same route in both cases.
  cleanup::ShredResult result =
      outcome ? std::move(*outcome) : cleanup::ShredResult{"", false, "join error", 0};
  // This view points into result.message, so result must stay alive and unchanged until the audit
  // call is done. It stays empty on success.
  std::optional<std::string_view> error;
  if (!result.ok) error = result.message;
  // Written for success and failure alike, under the requested path and not the one in the result,
  // which is empty after a failed job. A request whose arguments did not decode returned earlier
  // and leaves no entry.
  cleanup::audit_log_append(ctx, ports.locks, "shred", target, result.bytes, result.ok, error);
  return wire::encode(result);
}

Result<std::string> audit_log_read_body(CommandEnv& env, const wire::Arguments& args,
                                        const CleanupPorts&) {
  auto limit = wire::arg<std::uint64_t>("audit_log_read", "limit", args);
  if (!limit) return std::move(limit).take_error();
  auto offset = wire::arg<std::uint64_t>("audit_log_read", "offset", args);
  if (!offset) return std::move(offset).take_error();
  // Two levels of absence: a failed result means the argument could not be decoded and rejects,
  // while an empty optional inside a good result is passed on to the query as it is.
  auto filter = wire::arg_text_opt("audit_log_read", "actionFilter", args);
  if (!filter) return std::move(filter).take_error();
  auto query = wire::arg_text_opt("audit_log_read", "query", args);
  if (!query) return std::move(query).take_error();

  const platform::Context& ctx = env.ctx;
  // Captures everything by reference, including the decoded results; they outlive the job only
  // because join follows in the same scope.
  auto job = env.runtime.spawn_blocking(
      [&] { return cleanup::query_audit_log(ctx, *limit, *offset, *filter, *query); });
  auto outcome = job.join();
  // The page cannot tell a failed read from an empty log.
  return wire::encode(outcome ? *outcome : cleanup::AuditLogQuery{});
}

Result<std::string> audit_log_export_csv_body(CommandEnv& env, const wire::Arguments& args,
                                              const CleanupPorts&) {
  auto target = wire::arg_text("audit_log_export_csv", "target", args);
  if (!target) return std::move(target).take_error();
  const platform::Context& ctx = env.ctx;
  auto job =
      env.runtime.spawn_blocking([&] { return cleanup::export_audit_log_csv(ctx, *target); });
  auto outcome = job.join();
  // The outer result tells whether the job ran, the inner one whether the export worked. Both must
  // be checked before value() is read, and either failure rejects with its own text.
  if (!outcome) return make_error(outcome.error());
  if (!*outcome) return make_error(outcome->error());
  // The decimal digits of the number are already valid JSON, so no encoder is needed.
  return std::to_string(outcome->value());
}

Result<std::string> clear_audit_log_body(CommandEnv& env, const wire::Arguments&,
                                         const CleanupPorts&) {
  // Runs directly on the serial command thread, so later synchronous commands wait until the log
  // has been cleared.
  if (Status cleared = cleanup::clear_audit_log(env.ctx); !cleared) {
    return make_error(cleared.error());
  }
  return kNull;
}

Result<std::string> audit_log_size_body(CommandEnv& env, const wire::Arguments&,
                                        const CleanupPorts&) {
  return std::to_string(cleanup::audit_log_size(env.ctx));
}

Result<std::string> open_audit_log_body(CommandEnv& env, const wire::Arguments&,
                                        const CleanupPorts& ports) {
  auto path = cleanup::open_audit_log(env.ctx, ports.shell);
  if (!path) return std::move(path).take_error();
  return wire::quote(*path);
}

Result<std::string> record_scan_run_body(CommandEnv& env, const wire::Arguments& args,
                                         const CleanupPorts& ports) {
  auto run = wire::arg<cleanup::ScanRun>("record_scan_run", "run", args);
  if (!run) return std::move(run).take_error();
  const platform::Context& ctx = env.ctx;
  auto job =
      env.runtime.spawn_blocking([&] { return cleanup::append_scan_run(ctx, ports.locks, *run); });
  Result<Status> outcome = job.join();
  // The prefix marks a job that failed to run; an error from appending the run itself is passed on
  // unprefixed in the next check.
  if (!outcome) return make_error("history task: " + outcome.error());
  if (!*outcome) return make_error(outcome->error());
  return kNull;
}

Result<std::string> list_scan_history_body(CommandEnv& env, const wire::Arguments& args,
                                           const CleanupPorts&) {
  auto limit = wire::arg_opt<std::uint64_t>("list_scan_history", "limit", args);
  if (!limit) return std::move(limit).take_error();
  // Only a missing limit becomes the full capacity. A given value is kept, so 5 stays 5 and 0
  // stays 0.
  const std::uint64_t wanted = limit->value_or(cleanup::kScanHistoryCapacity);
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking([&] { return cleanup::list_scan_runs(ctx, wanted); });
  auto outcome = job.join();
  // A failed job looks like an empty history to the page, whereas recording and clearing reject in
  // the same situation.
  if (!outcome) return std::string("[]");
  return wire::encode(*outcome);
}

Result<std::string> clear_scan_history_body(CommandEnv& env, const wire::Arguments&,
                                            const CleanupPorts&) {
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking([&] { return cleanup::delete_scan_history(ctx); });
  Result<Status> outcome = job.join();
  if (!outcome) return make_error("history task: " + outcome.error());
  if (!*outcome) return make_error(outcome->error());
  return kNull;
}

Result<std::string> open_recycle_bin_body(CommandEnv&, const wire::Arguments&,
                                          const CleanupPorts& ports) {
  // How the opening went is not examined, so this row answers null in every case.
  cleanup::open_recycle_bin(ports.shell);
  return kNull;
}

Result<std::string> reveal_path_body(CommandEnv& env, const wire::Arguments& args,
                                     const CleanupPorts& ports) {
  auto path = wire::arg_text("reveal_path", "path", args);
  if (!path) return std::move(path).take_error();
  if (Status shown = cleanup::reveal_path(env.ctx, ports.shell, *path); !shown) {
    return make_error(shown.error());
  }
  return kNull;
}

Result<std::string> reveal_scanned_path_body(CommandEnv& env, const wire::Arguments& args,
                                             const CleanupPorts& ports) {
  auto path = wire::arg_text("reveal_scanned_path", "path", args);
  if (!path) return std::move(path).take_error();
  auto roots = wire::arg_text_list("reveal_scanned_path", "scanRoots", args);
  if (!roots) return std::move(roots).take_error();
  // The roots come from the page with the path and are handed on together; accepting or refusing
  // the pair is left to reveal_scanned_path, whose error text becomes the rejection.
  if (Status shown = cleanup::reveal_scanned_path(env.ctx, ports.shell, *path, *roots); !shown) {
    return make_error(shown.error());
  }
  return kNull;
}

// A row before its ports are bound: the body still has the third parameter that a CommandSpec body
// lacks.
struct CleanupNamedBody {
  std::string_view name;
  Mode mode;
  CleanupBody body;
};

// Has to be constexpr, since cleanup_rows uses the body of each row as a template argument. The
// background rows are those whose bodies use spawn_blocking; the synchronous ones do their work on
// the command thread. A new row is needed only here, because both functions at the end of the file
// read this array.
constexpr CleanupNamedBody kCleanupBodies[] = {
    {"delete_items", Mode::synchronous, delete_items_body},
    {"delete_paths", Mode::synchronous, delete_paths_body},
    {"delete_user_module", Mode::synchronous, delete_user_module_body},
    {"shred_file", Mode::background, shred_file_body},
    {"audit_log_read", Mode::background, audit_log_read_body},
    {"audit_log_export_csv", Mode::background, audit_log_export_csv_body},
    {"clear_audit_log", Mode::synchronous, clear_audit_log_body},
    {"audit_log_size", Mode::synchronous, audit_log_size_body},
    {"open_audit_log", Mode::synchronous, open_audit_log_body},
    {"record_scan_run", Mode::background, record_scan_run_body},
    {"list_scan_history", Mode::background, list_scan_history_body},
    {"clear_scan_history", Mode::background, clear_scan_history_body},
    {"open_recycle_bin", Mode::synchronous, open_recycle_bin_body},
    {"reveal_path", Mode::synchronous, reveal_path_body},
    {"reveal_scanned_path", Mode::synchronous, reveal_scanned_path_body},
};

// Built once, on first use, and shared by all later calls; the static keeps the returned reference
// valid. Initialisation of a local static is thread-safe, which matters because background rows
// may arrive here at the same time.
const platform::FileOverwriter& system_overwriter() {
  static const std::unique_ptr<platform::FileOverwriter> overwriter =
      platform::make_system_file_overwriter();
  return *overwriter;
}

// A row's body over the system's ports.
template <CleanupBody B>
Result<std::string> with_system_ports(CommandEnv& env, const wire::Arguments& args) {
  // The bin and the shell opener are made anew for each call and owned by this frame, while
  // CleanupPorts holds only references to them. A body must therefore not let a job that uses its
  // ports outlive its own return.
  const std::unique_ptr<platform::RecycleBin> bin = platform::make_recycle_bin(env.ctx);
  const std::unique_ptr<platform::ShellOpen> shell = platform::make_shell_open(env.ctx);
  const CleanupPorts ports{cleanup::system_process_locks(), *bin, *shell, system_overwriter()};
  return B(env, args, ports);
}

// Expands to one CommandSpec per index. Index 3, for example, gives shred_file, its background
// mode and with_system_ports<shred_file_body>. A separate instantiation per row is needed because
// Body is a plain function pointer and cannot carry the chosen body as captured state.
template <std::size_t... I>
std::vector<CommandSpec> cleanup_rows(std::index_sequence<I...>) {
  return {CommandSpec{kCleanupBodies[I].name, kCleanupBodies[I].mode,
                      with_system_ports<kCleanupBodies[I].body>}...};
}

}  // namespace

std::vector<CommandSpec> cleanup_commands() {
  return cleanup_rows(std::make_index_sequence<std::size(kCleanupBodies)>{});
}

// Returns the body without the system ports, so a caller can supply its own. The name must match
// exactly, and the mode of the row is not applied.
CleanupBody cleanup_command_body(std::string_view name) {
  for (const CleanupNamedBody& row : kCleanupBodies) {
    if (row.name == name) return row.body;
  }
  return nullptr;
}

}  // namespace corvantix::commands
