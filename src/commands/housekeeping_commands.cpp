/*
 * Covers old user profiles, Spotlight images, language packs and disk images. Apart from disk
 * compaction, the work goes to a blocking job that is joined before the body answers. Listings
 * turn a failed job into an empty value, while profile deletion and Spotlight extraction pass the
 * failure on as an error. Profile deletion also records its result in the audit log between the
 * join and the reply.
 */
#include "commands/housekeeping_commands.h"

#include <optional>
#include <string>
#include <utility>

#include "cleanup/audit_log.h"
#include "disk/disk_compaction.h"
#include "disk/disk_images.h"
#include "disk/language_packs.h"
#include "disk/spotlight.h"
#include "disk/user_profiles.h"
#include "platform/context.h"
#include "platform/registry.h"
#include "runtime/runtime.h"
#include "wire/writer.h"

namespace corvantix::commands {

namespace {

Result<std::string> list_old_profiles_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking([&ctx] { return disk::list_user_profiles(ctx); });
  auto outcome = job.join();
  return wire::encode(outcome ? std::move(*outcome) : std::vector<disk::UserProfile>{});
}

Result<std::string> delete_old_profile_body(CommandEnv& env, const wire::Arguments& args) {
  auto path = wire::arg_text("delete_old_profile", "path", args);
  if (!path) return std::move(path).take_error();
  const platform::Context& ctx = env.ctx;
  // The path is copied into the job because the audit line below needs the original once more.
  auto job = env.runtime.spawn_blocking(
      [&ctx, path = *path] { return disk::remove_user_profile(ctx, path); });
  auto outcome = job.join();
  // A failed job leaves here, before the audit line is written; the log receives an entry only
  // when the removal returned a status.
  if (!outcome) return std::move(outcome).take_error();
  const Status& removed = *outcome;
  // Written before the status is checked, so a refused removal is logged with its error text as
  // well as a successful one. The text is a view into `outcome`, which is alive for the whole
  // call.
  cleanup::audit_log_append(
      ctx, "profile-delete", *path, 0, removed.ok(),
      removed ? std::nullopt : std::optional<std::string_view>(removed.error()));
  if (!removed) return make_error(removed.error());
  return std::string("null");
}

Result<std::string> extract_spotlight_body(CommandEnv& env, const wire::Arguments& args) {
  auto target = wire::arg_text("extract_spotlight", "target", args);
  if (!target) return std::move(target).take_error();
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking(
      [&ctx, target = *target] { return disk::extract_spotlight_assets(ctx, target); });
  auto outcome = job.join();
  if (!outcome) return std::move(outcome).take_error();
  // The second layer: the job finished, but the extraction itself reported an error. After both
  // checks `**outcome` reaches the extracted value.
  if (!*outcome) return std::move(*outcome).take_error();
  return wire::encode(**outcome);
}

Result<std::string> language_files_list_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking([&ctx] {
    // The registry is created and owned by the job and is released when the listing has been
    // built.
    const std::unique_ptr<platform::Registry> registry = platform::make_system_registry();
    return disk::list_language_packs(ctx, *registry);
  });
  auto outcome = job.join();
  return wire::encode(outcome ? std::move(*outcome) : disk::LanguageFilesReport{});
}

Result<std::string> language_files_remove_body(CommandEnv& env, const wire::Arguments& args) {
  auto code = wire::arg_text("language_files_remove", "code", args);
  if (!code) return std::move(code).take_error();
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking(
      [&ctx, code = *code] { return disk::remove_language_pack(ctx, code); });
  auto outcome = job.join();
  // A crash is reported inside a normal reply: an empty code, a false flag and a message. The page
  // must therefore look at the result and not just at whether the call succeeded.
  return wire::encode(outcome ? std::move(*outcome)
                              : disk::LanguageRemoveResult{"", false, "background task failed"});
}

Result<std::string> list_disk_images_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking([&ctx] { return disk::discover_disk_images(ctx); });
  auto outcome = job.join();
  return wire::encode(outcome ? std::move(*outcome) : std::vector<disk::DiskImage>{});
}

Result<std::string> compact_disk_image_body(CommandEnv& env, const wire::Arguments& args) {
  auto id = wire::arg_text("compact_disk_image", "id", args);
  if (!id) return std::move(id).take_error();
  // Runs on the calling thread without a job. As a synchronous command it holds the serial command
  // thread, so synchronous commands queued after it wait until the compaction returns.
  return wire::encode(disk::compact_disk_image(env.ctx, *id));
}

}  // namespace

std::vector<CommandSpec> housekeeping_commands() {
  return {
      {"list_old_profiles", Mode::background, list_old_profiles_body},
      {"delete_old_profile", Mode::background, delete_old_profile_body},
      {"extract_spotlight", Mode::background, extract_spotlight_body},
      {"language_files_list", Mode::background, language_files_list_body},
      {"language_files_remove", Mode::background, language_files_remove_body},
      {"list_disk_images", Mode::background, list_disk_images_body},
      {"compact_disk_image", Mode::synchronous, compact_disk_image_body},
  };
}

}  // namespace corvantix::commands
