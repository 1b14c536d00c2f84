/*
 * Runs one stored pipeline and turns its end into log lines, a toast, an inbox entry and an exit
 * code. The pipeline is looked up by id first; a missing one is reported without starting a job.
 * Otherwise the modules are loaded, the pipeline runs as a blocking job, and its crash, refusal or
 * report is passed to the shared notifier. Every ending comes back to one place, where the exit
 * code is logged and returned.
 */
#include "app/headless_run.h"

#include <optional>

#include "common/headless_log.h"
#include "identity/app_id.h"
#include "inbox/notification_inbox.h"
#include "inbox/show_toast.h"
#include "pipelines/pipeline_store.h"

namespace corvantix::app {

namespace {

std::string run_title(const pipelines::Pipeline& pipeline) {
  return "Corvantix \u2014 " + pipeline.name;
}

}  // namespace

std::string pipeline_missing_title() { return "Corvantix \u2014 pipeline missing"; }

std::string pipeline_missing_body(std::string_view pipeline_id) {
  return "Scheduled pipeline '" + std::string(pipeline_id) +
         "' no longer exists. Open Corvantix to remove the stale schedule.";
}

// With no pipeline loaded there is no name to show, so the id fills both the id and the name of
// the inbox entry. The result of queuing that entry does not affect the exit code.
int report_missing_pipeline(const platform::Context& ctx, const platform::Toasts& toasts,
                            const platform::ProcessLocks& locks, const std::string& pipeline_id) {
  append_log_line(ctx, "[headless] pipeline not found: " + pipeline_id);
  const std::string title = pipeline_missing_title();
  const std::string body = pipeline_missing_body(pipeline_id);
  inbox::show_toast(toasts, title, body);
  (void)inbox::push_notification_inbox(
      ctx, locks,
      inbox::make_notification_entry(ctx, inbox::NotificationKind::pipeline_missing, pipeline_id,
                                     pipeline_id, std::nullopt, title, body));
  return kPipelineMissingExitCode;
}

// Cancellation is tested first, so a cancelled run reports what it found even if it had already
// cleaned something. Otherwise cleaned items take precedence over found ones: 12 found and 5
// cleaned gives "Cleaned 5 items", while 12 found and 0 cleaned gives "Found 12 items" with
// "nothing cleaned". All three uncancelled cases share the done exit code.
RunNotice notice_for_report(const pipelines::Pipeline& pipeline,
                            const pipelines::PipelineRunReport& report) {
  const std::string title = run_title(pipeline);
  if (report.cancelled) {
    return {inbox::NotificationKind::pipeline_run_cancelled, title,
            "Cancelled \u00b7 found " + std::to_string(report.total_items_found) + " items so far",
            kPipelineCancelledExitCode};
  }
  std::string body;
  if (report.total_items_cleaned > 0) {
    body = "Cleaned " + std::to_string(report.total_items_cleaned) + " items (" +
           std::to_string(report.total_bytes_cleaned) + " bytes)";
  } else if (report.total_items_found > 0) {
    body = "Found " + std::to_string(report.total_items_found) + " items (" +
           std::to_string(report.total_bytes_found) + " bytes) \u00b7 nothing cleaned";
  } else {
    body = "Nothing to do \u2014 system is clean.";
  }
  return {inbox::NotificationKind::pipeline_run_complete, title, body, kPipelineDoneExitCode};
}

// Logs the text before trying to show it, so the message is in the log whatever becomes of the
// toast and the inbox entry.
void headless_notify(const platform::Context& ctx, const platform::Toasts& toasts,
                     const platform::ProcessLocks& locks, inbox::NotificationKind kind,
                     const pipelines::Pipeline& pipeline, const std::optional<std::string>& run_id,
                     const std::string& title, const std::string& body) {
  append_log_line(ctx, "[headless] notify: " + title + " - " + body);
  const std::string aumid(identity::kAppUserModelId);
  // A failed toast is logged and the function carries on, so the inbox entry is still attempted.
  if (Status shown = inbox::try_show_toast(toasts, title, body); shown) {
    append_log_line(ctx, "[headless] toast: ok (winrt direct, AUMID=" + aumid + ")");
  } else {
    append_log_line(ctx, "[headless] toast: ERROR " + shown.error() +
                             " (winrt direct - AUMID likely unbound; check shortcut at "
                             "%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Corvantix.lnk)");
  }
  Status pushed = inbox::push_notification_inbox(
      ctx, locks,
      inbox::make_notification_entry(ctx, kind, pipeline.id, pipeline.name, run_id, title, body));
  if (pushed) {
    append_log_line(ctx, "[headless] inbox: queued");
  } else {
    append_log_line(ctx, "[headless] inbox push failed: " + pushed.error());
  }
}

// The caller's thread stays blocked here until the job ends, and everything `env` refers to must
// outlive the call.
int run_headless_pipeline(const HeadlessRunEnv& env, const std::string& pipeline_id) {
  const platform::Context& ctx = env.ctx;
  append_log_line(ctx, "[headless] looking up pipeline '" + pipeline_id + "'");
  std::optional<pipelines::Pipeline> pipeline = pipelines::load_pipeline(ctx, pipeline_id);
  int code = kPipelineMissingExitCode;
  if (!pipeline) {
    code = report_missing_pipeline(ctx, env.toasts, env.locks, pipeline_id);
  } else {
    append_log_line(ctx, "[headless] running pipeline '" + pipeline->name + "' (" +
                             std::to_string(pipeline->steps.size()) + " steps)");
    const std::vector<Manifest> modules = env.load_modules();
    // The job refers to `env` and `modules` by reference, which holds because the join below
    // happens while both are still alive. The pipeline itself is copied into the job, leaving
    // `pipeline` free for the notices afterwards.
    auto job = env.runtime.spawn_blocking([&env, run = *pipeline, &modules] {
      return pipelines::execute_pipeline(env.ports, run, modules);
    });
    auto outcome = job.join();
    // The result has two layers. The outer one fails when the job itself crashed; the inner one
    // fails when the job ran but the pipeline was refused. The outer layer has to be tested first,
    // since the inner result exists only if the job finished.
    if (!outcome) {
      append_log_line(ctx, "[headless] pipeline task panic: " + outcome.error());
      // A crash leaves no report to take a run id from, so the inbox entry carries none; the same
      // goes for a refusal.
      headless_notify(ctx, env.toasts, env.locks, inbox::NotificationKind::pipeline_run_failed,
                      *pipeline, std::nullopt, run_title(*pipeline) + " crashed",
                      "Pipeline crashed: " + outcome.error() + ". See Corvantix logs.");
      code = kPipelineCrashedExitCode;
    } else if (!*outcome) {
      const std::string refusal = outcome->error();
      append_log_line(ctx, "[headless] pipeline run rejected: " + refusal);
      headless_notify(ctx, env.toasts, env.locks, inbox::NotificationKind::pipeline_run_failed,
                      *pipeline, std::nullopt, run_title(*pipeline) + " failed",
                      "Pipeline could not start: " + refusal);
      code = kPipelineRefusedExitCode;
    } else {
      // This reference points into `outcome`, which stays in scope until the notice has been sent.
      const pipelines::PipelineRunReport& report = outcome->value();
      const RunNotice notice = notice_for_report(*pipeline, report);
      headless_notify(ctx, env.toasts, env.locks, notice.kind, *pipeline, report.run_id,
                      notice.title, notice.body);
      code = notice.exit_code;
    }
  }
  append_log_line(ctx, "[headless] exit code " + std::to_string(code));
  return code;
}

}  // namespace corvantix::app
