/*
 * Runs the updater as separate calls that the caller strings together: check, download, install
 * and quit. The check, download and install bodies each run a blocking job, wait for it and encode
 * its outcome, and a failed job becomes an ordinary reply with the text "join error" instead of a
 * command error. Download and install are linked by the process-wide record of verified downloads,
 * which both hand to the update routines. Settings are read again inside each job that makes
 * requests.
 */
#include "commands/update_commands.h"

#include <cstdlib>
#include <utility>

#include "commands/app_state.h"
#include "platform/http.h"
#include "platform/process_table.h"
#include "runtime/runtime.h"
#include "update/installer.h"
#include "update/update_check.h"
#include "update/update_download.h"
#include "update/update_settings.h"
#include "update/verified_downloads.h"
#include "wire/writer.h"

namespace corvantix::commands {

namespace {

// A fresh client for each request: nothing is shared between calls.
std::unique_ptr<platform::HttpClient> fresh_client(const update::UpdateSettings& settings) {
  // The extra root certificate from the settings goes into the client here, so a client serves
  // only the settings it was made with.
  return platform::make_http_client({settings.extra_root_pem});
}

Result<std::string> updater_current_version_body(CommandEnv&, const wire::Arguments&) {
  return wire::quote(update::kAppVersion);
}

// "null" is returned only when the loop accepted the request; std::exit does not return, so on
// that path the caller gets no answer.
Result<std::string> quit_for_update_body(CommandEnv& env, const wire::Arguments&) {
  // The loop ends after this answer has been handed on; without a loop to ask, the
  // process ends here.
  if (!env.state.exit_request.request(0)) std::exit(0);
  return std::string("null");
}

Result<std::string> check_for_updates_body(CommandEnv& env, const wire::Arguments&) {
  auto job = env.runtime.spawn_blocking([] {
    const update::UpdateSettings settings = update::current_update_settings();
    // The client is a temporary that lives until the end of this full expression, long enough for
    // check_update but not for anything that would keep a reference to it.
    return update::check_update(*fresh_client(settings), settings);
  });
  auto outcome = job.join();
  if (!outcome) return update::encode_check_result(update::failed_check("join error"));
  return update::encode_check_result(*outcome);
}

Result<std::string> download_update_body(CommandEnv& env, const wire::Arguments& args) {
  // The three arguments are decoded in turn and the first bad one ends the call, so no job starts
  // and no request is made with an incomplete set.
  constexpr std::string_view cmd = "download_update";
  auto asset_url = wire::arg<std::string>(cmd, "assetUrl", args);
  if (!asset_url) return std::move(asset_url).take_error();
  auto asset_name = wire::arg<std::string>(cmd, "assetName", args);
  if (!asset_name) return std::move(asset_name).take_error();
  auto checksum_url = wire::arg<std::string>(cmd, "expectedSha256Url", args);
  if (!checksum_url) return std::move(checksum_url).take_error();
  platform::Context& ctx = env.ctx;
  // The strings are moved into the job, which leaves the decoded results above emptied; use the
  // captured names from here on. ctx is only referred to, which the join below makes valid.
  auto job = env.runtime.spawn_blocking([&ctx, url = std::move(*asset_url),
                                         name = std::move(*asset_name),
                                         checksum = std::move(*checksum_url)] {
    const update::UpdateSettings settings = update::current_update_settings();
    const auto http = fresh_client(settings);
    // Built from *http and settings, so both locals must be declared before it and stay alive
    // until download_update_asset returns.
    const update::DownloadEnv download{ctx, *http, settings, update::process_verified_downloads(),
                                       platform::current_process_id()};
    return update::download_update_asset(download, url, name, checksum);
  });
  auto outcome = job.join();
  if (!outcome) return update::encode_download_result(update::failed_download("join error"));
  return update::encode_download_result(*outcome);
}

Result<std::string> install_update_body(CommandEnv& env, const wire::Arguments& args) {
  auto path = wire::arg<std::string>("install_update", "localPath", args);
  if (!path) return std::move(path).take_error();
  platform::Context& ctx = env.ctx;
  // The captured path is the string itself and hides the outer Result of the same name inside the
  // job.
  auto job = env.runtime.spawn_blocking([&ctx, path = std::move(*path)] {
    return update::launch_installer(ctx, update::process_verified_downloads(), path);
  });
  auto outcome = job.join();
  // Same reply form as a launch that was refused: not ok, with the reason as text.
  if (!outcome) return update::encode_install_result({false, "join error"});
  return update::encode_install_result(*outcome);
}

}  // namespace

std::vector<CommandSpec> update_commands() {
  return {
      {"updater_current_version", Mode::synchronous, updater_current_version_body},
      {"quit_for_update", Mode::synchronous, quit_for_update_body},
      {"check_for_updates", Mode::background, check_for_updates_body},
      {"download_update", Mode::background, download_update_body},
      {"install_update", Mode::background, install_update_body},
  };
}

}  // namespace corvantix::commands
