#pragma once
// "notification-inbox.json" in the data folder: the entries that runs without a window
// leave for the window application, oldest first, at most the newest 100. Every change
// rewrites the whole file through write_json_atomic.
//
// Each read-modify-write holds the process-wide `notification_inbox_lock` and, since a
// scheduled run is another process, also the inbox's cross-process lock: without it an
// append and a consume (or two appends) of two processes could each rewrite the file
// from what they read, and one side's entries would be lost.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"
#include "inbox/notification_entry.h"
#include "platform/context.h"
#include "platform/process_lock.h"

namespace corvantix::inbox {

inline constexpr std::size_t kInboxCapacity = 100;

// Data folder joined with "notification-inbox.json"; "." stands in for the local
// application-data folder when it cannot be resolved.
std::string notification_inbox_path(const platform::Context& ctx);

// The whole list; a missing or unreadable file, or any content that is not a valid
// JSON array of valid entries, gives an empty list.
std::vector<NotificationEntry> read_notification_inbox(const platform::Context& ctx);

// Indented by two spaces; errors are those of write_json_atomic and leave the old file.
Status write_notification_inbox(const platform::Context& ctx,
                                const std::vector<NotificationEntry>& entries);

// Appends one entry, dropping the oldest beyond 100; creates the data folder first
// ("create <folder>: <text>" when it cannot). A damaged inbox counts as empty.
Status push_notification_inbox(const platform::Context& ctx, const platform::ProcessLocks& locks,
                               NotificationEntry entry);
// The same with the system's cross-process locks.
Status push_notification_inbox(const platform::Context& ctx, NotificationEntry entry);

// Hands out every pending entry, oldest first, and leaves an empty list in the file
// (only when there was something; a failure to empty it is ignored, the entries then
// come again next time). A missing inbox answers an empty list and creates nothing.
std::vector<NotificationEntry> consume_notification_inbox(const platform::Context& ctx,
                                                          const platform::ProcessLocks& locks);
std::vector<NotificationEntry> consume_notification_inbox(const platform::Context& ctx);

// Serialises appends and consumes within this process.
std::mutex& notification_inbox_lock();

}  // namespace corvantix::inbox
