/*
 * Writes, rotates, reads, clears and measures the audit log, working out the paths from the data
 * folder on each call. An append builds its line, makes the folder, rotates a full log and only
 * then writes, dropping failures on the way. Reading goes through the rotated file and then the
 * current one into a single list, and turns each JSON line into an entry leniently. Clearing and
 * opening, in contrast, hand some failures back to the caller.
 */
#include "cleanup/audit_log.h"

#include <chrono>
#include <limits>

#include "common/data_dir.h"
#include "core/text.h"
#include "core/winpath.h"
#include "wire/json.h"
#include "wire/time_text.h"

namespace corvantix::cleanup {

namespace {

// One line as written: the members in alphabetical order of their keys.
struct AuditLine {
  std::string action;
  std::uint64_t bytes = 0;
  std::optional<std::string> error;
  bool ok = false;
  std::string target;
  std::string ts;
};

}  // namespace

}  // namespace corvantix::cleanup

namespace corvantix::wire {

// The specialisation has to sit in the wire namespace, which is why the cleanup namespace is
// closed above and reopened below. AuditLine is in an unnamed namespace but can still be named
// here, within the same source file.
template <>
struct Record<cleanup::AuditLine> {
  static constexpr std::string_view name = "AuditLine";
  static constexpr auto fields = std::make_tuple(
      field("action", &cleanup::AuditLine::action), field("bytes", &cleanup::AuditLine::bytes),
      field("error", &cleanup::AuditLine::error), field("ok", &cleanup::AuditLine::ok),
      field("target", &cleanup::AuditLine::target), field("ts", &cleanup::AuditLine::ts));
};

}  // namespace corvantix::wire

namespace corvantix::cleanup {

namespace {

std::string data_folder(const platform::Context& ctx) { return data_dir_or_fallback(ctx); }

// Moves a full log aside. The size is asked again under the lock: an appender of
// another process that found the log full as well may have rotated it meanwhile, and
// the fresh log must not follow the old one out.
void rotate_if_full(const platform::Context& ctx, const platform::ProcessLocks& locks,
                    const std::string& log) {
  // A first test without the lock, so that ordinary appends to a log below the limit never wait
  // for another process. A missing log has no size and needs no rotation.
  auto before = ctx.fs->stat(log);
  if (!before || before->size < kAuditRotateBytes) return;
  // Stays in scope until the function returns, so the second size test and the rename happen under
  // the same hold.
  auto held = locks.acquire(log);
  if (!held) return;  // left for a later append; a rotation without the lock could repeat
  auto now = ctx.fs->stat(log);
  if (!now || now->size < kAuditRotateBytes) return;
  // The older generation is deleted first to free its name for the rename; its lines are gone for
  // good after this.
  const std::string rotated = log + ".1";
  (void)ctx.fs->remove_file(rotated);
  (void)ctx.fs->rename(log, rotated);
}

AuditEntry entry_from(const wire::Json& value) {
  AuditEntry entry;
  // A line such as 5 is valid JSON but no object: it still yields an entry, with every member at
  // its default.
  if (!value.is_object()) return entry;
  auto text = [&](const char* key, std::string& out) {
    auto it = value.find(key);
    if (it != value.end() && it->is_string()) out = it->get<std::string>();
  };
  text("ts", entry.ts);
  text("action", entry.action);
  text("target", entry.target);
  // A negative or fractional number is not unsigned, so bytes stays 0 for it.
  if (auto it = value.find("bytes"); it != value.end() && it->is_number_unsigned()) {
    entry.bytes = it->get<std::uint64_t>();
  }
  if (auto it = value.find("ok"); it != value.end() && it->is_boolean()) entry.ok = it->get<bool>();
  // A JSON null is not a string, so it leaves the error absent, the same as a missing key.
  if (auto it = value.find("error"); it != value.end() && it->is_string()) {
    entry.error = it->get<std::string>();
  }
  return entry;
}

void read_log_file(const platform::Context& ctx, const std::string& path,
                   std::vector<AuditEntry>& out) {
  auto text = ctx.fs->read_file(path);
  if (!text || !is_valid_utf8(*text)) return;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // The last line may lack a line feed. Then end is npos and the rest must become empty: npos +
    // 1 wraps to 0, which would give the same text again and loop forever. For "a\nb" the first
    // pass takes "a" and leaves "b", the second takes "b" and stops.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto value = wire::parse_json(line);
    if (value) out.push_back(entry_from(*value));
  }
}

}  // namespace

std::string audit_log_path(const platform::Context& ctx) {
  return winpath::join(data_folder(ctx), "audit.log");
}

std::string audit_log_rotated_path(const platform::Context& ctx) {
  return audit_log_path(ctx) + ".1";
}

const platform::ProcessLocks& system_process_locks() {
  // Built on the first call; the language makes that initialisation happen once even when several
  // threads arrive together. The reference stays valid for callers until the program shuts down.
  static const std::unique_ptr<platform::ProcessLocks> locks =
      platform::make_system_process_locks();
  return *locks;
}

void audit_log_append(const platform::Context& ctx, const platform::ProcessLocks& locks,
                      std::string_view action, std::string_view target, std::uint64_t bytes,
                      bool ok, std::optional<std::string_view> error) {
  AuditLine line;
  line.action = action;
  line.bytes = bytes;
  if (error) line.error = std::string(*error);
  line.ok = ok;
  line.target = target;
  line.ts = wire::format_time_offset(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(ctx.clock->now()));

  const std::string folder = data_folder(ctx);
  (void)ctx.fs->create_directories(folder);
  const std::string log = winpath::join(folder, "audit.log");
  // Must come before the append, so that the new line opens the fresh log instead of leaving with
  // the old one. A log of 10,485,759 bytes is not moved yet: this line takes it past the limit,
  // and the following append rotates it.
  rotate_if_full(ctx, locks, log);
  (void)ctx.fs->append_file(log, wire::encode(line) + "\n");
}

void audit_log_append(const platform::Context& ctx, std::string_view action,
                      std::string_view target, std::uint64_t bytes, bool ok,
                      std::optional<std::string_view> error) {
  audit_log_append(ctx, system_process_locks(), action, target, bytes, ok, error);
}

std::vector<AuditEntry> read_audit_log(const platform::Context& ctx) {
  std::vector<AuditEntry> out;
  // The rotated file holds the older lines, so it has to be read first; query_audit_log reverses
  // this list to get the newest on top.
  read_log_file(ctx, audit_log_rotated_path(ctx), out);
  read_log_file(ctx, audit_log_path(ctx), out);
  return out;
}

Status clear_audit_log(const platform::Context& ctx) {
  const std::string log = audit_log_path(ctx);
  // Without this test, clearing would create an empty log where there was none.
  if (ctx.fs->exists(log)) {
    if (Status emptied = ctx.fs->write_file(log, {}); !emptied) return emptied;
  }
  const std::string rotated = audit_log_rotated_path(ctx);
  if (ctx.fs->exists(rotated)) (void)ctx.fs->remove_file(rotated);
  return Status::success();
}

std::uint64_t audit_log_size(const platform::Context& ctx) {
  std::uint64_t total = 0;
  for (const std::string& path : {audit_log_path(ctx), audit_log_rotated_path(ctx)}) {
    auto info = ctx.fs->stat(path);
    if (!info) continue;
    // The space left is compared before adding, because an unsigned sum would wrap round to a
    // small number. With total 10 and a size of 5 there is ample room and the total becomes 15.
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - total;
    total = info->size > room ? std::numeric_limits<std::uint64_t>::max() : total + info->size;
  }
  return total;
}

Result<std::string> open_audit_log(const platform::Context& ctx, const platform::ShellOpen& shell) {
  // Unlike in audit_log_append, a folder that cannot be made ends the call, before the log is
  // touched or Notepad is started.
  if (Status made = ctx.fs->create_directories(data_folder(ctx)); !made) {
    return make_error(made.error());
  }
  const std::string log = audit_log_path(ctx);
  // Appending nothing creates a missing log and leaves lines another process just wrote.
  if (!ctx.fs->exists(log)) {
    if (Status created = ctx.fs->append_file(log, {}); !created) {
      return make_error(created.error());
    }
  }
  (void)shell.open_in_notepad(log);
  return log;
}

}  // namespace corvantix::cleanup
