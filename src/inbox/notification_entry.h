#pragma once
// One entry of the notification inbox: the outcome of a run without a window, kept
// until the window collects it.
#include <optional>
#include <string>

#include "platform/context.h"
#include "wire/record.h"
#include "wire/time_text.h"

namespace corvantix::inbox {

enum class NotificationKind {
  pipeline_run_complete,
  pipeline_run_cancelled,
  pipeline_run_failed,
  pipeline_missing,
};

struct NotificationEntry {
  NotificationKind kind = NotificationKind::pipeline_run_complete;
  wire::TimePoint timestamp{};  // UTC
  std::string pipeline_id;
  std::string pipeline_name;          // the id again for "pipeline-missing"
  std::optional<std::string> run_id;  // none when no run was started
  std::string title;                  // the same as the toast's
  std::string body;
};

// The entry a run writes, stamped with the clock's current time (UTC).
NotificationEntry make_notification_entry(const platform::Context& ctx, NotificationKind kind,
                                          std::string pipeline_id, std::string pipeline_name,
                                          std::optional<std::string> run_id, std::string title,
                                          std::string body);

}  // namespace corvantix::inbox

template <>
struct corvantix::wire::Enum<corvantix::inbox::NotificationKind> {
  using K = corvantix::inbox::NotificationKind;
  static constexpr std::string_view name = "NotificationKind";
  static constexpr EnumName<K> values[] = {
      {K::pipeline_run_complete, "pipeline-run-complete"},
      {K::pipeline_run_cancelled, "pipeline-run-cancelled"},
      {K::pipeline_run_failed, "pipeline-run-failed"},
      {K::pipeline_missing, "pipeline-missing"},
  };
};

template <>
struct corvantix::wire::Record<corvantix::inbox::NotificationEntry> {
  using E = corvantix::inbox::NotificationEntry;
  static constexpr std::string_view name = "NotificationEntry";
  static constexpr auto fields = std::make_tuple(
      field("kind", &E::kind), field("timestamp", &E::timestamp),
      field("pipelineId", &E::pipeline_id), field("pipelineName", &E::pipeline_name),
      field("runId", &E::run_id), field("title", &E::title), field("body", &E::body));
};
