#pragma once
// The rows of removal, the audit log, the scan history, the shredder and the Explorer
// views. Synchronous: delete_items, delete_paths, delete_user_module, open_audit_log,
// clear_audit_log, audit_log_size, open_recycle_bin, reveal_path, reveal_scanned_path.
// Background: shred_file, audit_log_read, audit_log_export_csv, record_scan_run,
// list_scan_history, clear_scan_history.
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "platform/file_overwrite.h"
#include "platform/process_lock.h"
#include "platform/recycle_bin.h"
#include "platform/shell_open.h"

namespace corvantix::commands {

std::vector<CommandSpec> cleanup_commands();

// The ports the rows reach beside `CommandEnv::ctx`. The rows use the system's (the
// Recycle Bin and the shell opener made over `env.ctx`); tests hand in their own.
struct CleanupPorts {
  const platform::ProcessLocks& locks;
  const platform::RecycleBin& bin;
  const platform::ShellOpen& shell;
  const platform::FileOverwriter& overwriter;
};

using CleanupBody = Result<std::string> (*)(CommandEnv& env, const wire::Arguments& args,
                                            const CleanupPorts& ports);

// The body of the row `name` with its ports as a parameter; null for another name.
CleanupBody cleanup_command_body(std::string_view name);

}  // namespace corvantix::commands
