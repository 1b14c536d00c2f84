/*
 * Builds an inbox entry from the caller's strings, which are moved rather than copied, and takes
 * the time from the context's clock.
 */
#include "inbox/notification_entry.h"

#include <chrono>

namespace corvantix::inbox {

NotificationEntry make_notification_entry(const platform::Context& ctx, NotificationKind kind,
                                          std::string pipeline_id, std::string pipeline_name,
                                          std::optional<std::string> run_id, std::string title,
                                          std::string body) {
  NotificationEntry entry;
  entry.kind = kind;
  // The cast fits the clock's resolution to that of the wire type; any finer fraction is cut off.
  entry.timestamp = std::chrono::time_point_cast<wire::TimePoint::duration>(ctx.clock->now());
  entry.pipeline_id = std::move(pipeline_id);
  entry.pipeline_name = std::move(pipeline_name);
  entry.run_id = std::move(run_id);
  entry.title = std::move(title);
  entry.body = std::move(body);
  return entry;
}

}  // namespace corvantix::inbox
