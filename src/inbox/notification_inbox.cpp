/*
 * Stores pending notifications as one JSON list that is read, changed in memory and written back
 * whole. Appending and consuming both take the in-process mutex first and the cross-process lock
 * second, and hold them until the write is done. The plain read and write functions take no lock
 * themselves, so other callers must see to the exclusion.
 */
#include "inbox/notification_inbox.h"

#include "common/atomic_json.h"
#include "common/data_dir.h"
#include "core/winpath.h"

namespace corvantix::inbox {

namespace {

const platform::ProcessLocks& system_process_locks() {
  static const std::unique_ptr<platform::ProcessLocks> locks =
      platform::make_system_process_locks();
  return *locks;
}

}  // namespace

std::string notification_inbox_path(const platform::Context& ctx) {
  const std::string dir = data_dir(ctx).value_or(winpath::join(".", "Corvantix"));
  return winpath::join(dir, "notification-inbox.json");
}

std::vector<NotificationEntry> read_notification_inbox(const platform::Context& ctx) {
  auto text = ctx.fs->read_file(notification_inbox_path(ctx));
  if (!text) return {};
  auto entries = wire::decode_text<std::vector<NotificationEntry>>(*text);
  if (!entries) return {};
  return std::move(entries).value();
}

Status write_notification_inbox(const platform::Context& ctx,
                                const std::vector<NotificationEntry>& entries) {
  return write_json_atomic(ctx, notification_inbox_path(ctx), wire::encode_pretty(entries));
}

Status push_notification_inbox(const platform::Context& ctx, const platform::ProcessLocks& locks,
                               NotificationEntry entry) {
  const std::string path = notification_inbox_path(ctx);
  const std::string folder = winpath::parent(path);
  // This runs before either lock is taken, so a folder that can't be created ends the call without
  // blocking others.
  if (!ctx.fs->exists(folder)) {
    if (Status s = ctx.fs->create_directories(folder); !s) {
      return make_error("create " + folder + ": " + s.error());
    }
  }
  // The mutex comes before the cross-process lock here and in consume; taking them in opposite
  // orders could deadlock two threads. Both are released on return, after the write.
  std::lock_guard in_process(notification_inbox_lock());
  auto across_processes = locks.acquire(path);
  // The entry isn't stored in this case; the caller learns of it only through the returned error.
  if (!across_processes) return make_error("lock " + path + ": " + across_processes.error());

  std::vector<NotificationEntry> entries = read_notification_inbox(ctx);
  entries.push_back(std::move(entry));
  // The surplus is cut from the front, where the oldest entries are. A full list of 100 grows to
  // 101 and loses one; a file that held 150 grows to 151 and loses 51.
  if (entries.size() > kInboxCapacity) {
    entries.erase(entries.begin(),
                  entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - kInboxCapacity));
  }
  return write_notification_inbox(ctx, entries);
}

Status push_notification_inbox(const platform::Context& ctx, NotificationEntry entry) {
  return push_notification_inbox(ctx, system_process_locks(), std::move(entry));
}

std::vector<NotificationEntry> consume_notification_inbox(const platform::Context& ctx,
                                                          const platform::ProcessLocks& locks) {
  const std::string path = notification_inbox_path(ctx);
  std::lock_guard in_process(notification_inbox_lock());
  // Nothing pending; an append that creates the file now comes after this consume.
  if (!ctx.fs->exists(path)) return {};
  auto across_processes = locks.acquire(path);
  // Without the lock the file is left alone: its entries come at a later consume
  // rather than being lost to a concurrent append.
  if (!across_processes) return {};

  std::vector<NotificationEntry> entries = read_notification_inbox(ctx);
  // An empty result skips the write, so a file that can't be decoded stays as it is until the next
  // append replaces it.
  if (!entries.empty()) (void)write_notification_inbox(ctx, {});
  return entries;
}

std::vector<NotificationEntry> consume_notification_inbox(const platform::Context& ctx) {
  return consume_notification_inbox(ctx, system_process_locks());
}

std::mutex& notification_inbox_lock() {
  // The mutex isn't recursive, so code that holds it must not call push or consume, which lock it
  // again.
  static std::mutex lock;
  return lock;
}

}  // namespace corvantix::inbox
