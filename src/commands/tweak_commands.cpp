/*
 * Lists and changes tweaks and privacy toggles through blocking jobs that each body waits for. The
 * registry ports are built inside the job and live only as long as it does. A setter decodes its
 * arguments, runs the change, writes an audit line and then encodes the result, so the line is
 * written before the caller gets the answer. A job that fails still gives a normal reply: an empty
 * list from the listings, a "join error" result from the setters.
 */
#include "commands/tweak_commands.h"

#include <optional>
#include <string>
#include <utility>

#include "cleanup/audit_log.h"
#include "common/elevation.h"
#include "privacy/privacy_toggles.h"
#include "runtime/runtime.h"
#include "tweaks/tweaks.h"
#include "wire/writer.h"

namespace corvantix::commands {

namespace {

// Passes the message on as an error only when ok is false; a successful change leaves the error
// unset and its message out of the log. The error is a view into message, so message must stay
// alive until the append returns.
void audit(const platform::Context& ctx, std::string_view action, std::string_view id, bool ok,
           const std::string& message) {
  std::optional<std::string_view> error;
  if (!ok) error = message;
  cleanup::audit_log_append(ctx, action, id, 0, ok, error);
}

Result<std::string> list_tweaks_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  // Capturing ctx by reference is sound only because join below keeps this call waiting until the
  // job is done.
  auto job = env.runtime.spawn_blocking([&ctx] {
    const tweaks::SystemRegistryPorts ports(ctx);
    return tweaks::list_tweak_states(ports.get().registry);
  });
  auto outcome = job.join();
  return wire::encode(outcome ? std::move(*outcome) : std::vector<tweaks::TweakState>{});
}

Result<std::string> set_tweak_body(CommandEnv& env, const wire::Arguments& args) {
  auto id = wire::arg_text("set_tweak", "id", args);
  if (!id) return std::move(id).take_error();
  auto apply = wire::arg_bool("set_tweak", "apply", args);
  if (!apply) return std::move(apply).take_error();
  const platform::Context& ctx = env.ctx;
  // Copied out because the id is needed twice: the job captures its own copy, and the audit line
  // uses this one after the join.
  const std::string target = *id;
  const bool on = *apply;
  auto job = env.runtime.spawn_blocking([&ctx, target, on] {
    const tweaks::SystemRegistryPorts ports(ctx);
    // The elevation question is asked inside the job because the first call in a process may run a
    // PowerShell query, and that wait belongs on the blocking thread.
    return tweaks::set_tweak(ports.get(), target, on, is_process_elevated(),
                             elevated::system_elevated_task_runner());
  });
  auto outcome = job.join();
  tweaks::TweakResult result =
      outcome ? std::move(*outcome) : tweaks::TweakResult{"", false, false, "join error"};
  // The id comes from target because the join-error fallback has an empty first field. With apply
  // false and a failed job the line reads "tweak-revert", the requested id, not ok, "join error".
  audit(ctx, on ? "tweak-apply" : "tweak-revert", target, result.ok, result.message);
  return wire::encode(result);
}

// Follows the same route as list_tweaks_body, with the privacy reader over the registry port.
Result<std::string> list_privacy_toggles_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking([&ctx] {
    const tweaks::SystemRegistryPorts ports(ctx);
    return privacy::read_privacy_toggle_states(ports.get().registry);
  });
  auto outcome = job.join();
  return wire::encode(outcome ? std::move(*outcome) : std::vector<privacy::PrivacyToggleState>{});
}

// Mirrors set_tweak_body step for step, so a change to the order of decoding, job, audit and reply
// in one usually belongs in the other.
Result<std::string> set_privacy_toggle_body(CommandEnv& env, const wire::Arguments& args) {
  auto id = wire::arg_text("set_privacy_toggle", "id", args);
  if (!id) return std::move(id).take_error();
  auto harden = wire::arg_bool("set_privacy_toggle", "harden", args);
  if (!harden) return std::move(harden).take_error();
  const platform::Context& ctx = env.ctx;
  const std::string target = *id;
  const bool on = *harden;
  auto job = env.runtime.spawn_blocking([&ctx, target, on] {
    const tweaks::SystemRegistryPorts ports(ctx);
    return privacy::set_privacy_toggle(ports.get(), target, on, is_process_elevated(),
                                       elevated::system_elevated_task_runner());
  });
  auto outcome = job.join();
  privacy::PrivacyToggleResult result =
      outcome ? std::move(*outcome) : privacy::PrivacyToggleResult{"", false, false, "join error"};
  // The action follows the request and not the outcome: harden true is logged as "privacy-harden"
  // even when the change failed, with ok and the error telling the difference.
  audit(ctx, on ? "privacy-harden" : "privacy-relax", target, result.ok, result.message);
  return wire::encode(result);
}

}  // namespace

std::vector<CommandSpec> tweak_commands() {
  return {
      {"list_tweaks", Mode::background, list_tweaks_body},
      {"set_tweak", Mode::background, set_tweak_body},
      {"list_privacy_toggles", Mode::background, list_privacy_toggles_body},
      {"set_privacy_toggle", Mode::background, set_privacy_toggle_body},
  };
}

}  // namespace corvantix::commands
