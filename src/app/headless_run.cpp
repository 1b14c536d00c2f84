#include "app/headless_run.h"

#include <optional>

#include "inbox/notification_entry.h"
#include "inbox/notification_inbox.h"
#include "inbox/show_toast.h"
#include "shell/headless_log.h"

namespace corvantix::app {

std::string pipeline_missing_title() { return "Corvantix \u2014 pipeline missing"; }

std::string pipeline_missing_body(std::string_view pipeline_id) {
  return "Scheduled pipeline '" + std::string(pipeline_id) +
         "' no longer exists. Open Corvantix to remove the stale schedule.";
}

int report_missing_pipeline(const platform::Context& ctx, const platform::Toasts& toasts,
                            const std::string& pipeline_id) {
  append_log_line(ctx, "[headless] pipeline not found: " + pipeline_id);
  const std::string title = pipeline_missing_title();
  const std::string body = pipeline_missing_body(pipeline_id);
  inbox::show_toast(toasts, title, body);
  (void)inbox::push_notification_inbox(
      ctx, inbox::make_notification_entry(ctx, inbox::NotificationKind::pipeline_missing,
                                          pipeline_id, pipeline_id, std::nullopt, title, body));
  return kPipelineMissingExitCode;
}

int run_headless_pipeline(const platform::Context& ctx, const platform::Toasts& toasts,
                          const std::string& pipeline_id) {
  append_log_line(ctx, "[headless] looking up pipeline '" + pipeline_id + "'");
  const int code = report_missing_pipeline(ctx, toasts, pipeline_id);
  append_log_line(ctx, "[headless] exit code " + std::to_string(code));
  return code;
}

}  // namespace corvantix::app
