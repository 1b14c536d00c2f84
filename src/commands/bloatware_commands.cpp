/*
 * Decodes the bloatware requests of the page, hands the work to the bloatware library and encodes
 * what comes back as JSON. The blocking part of listing and removal runs through spawn_blocking
 * and is joined before the body returns, so closures may borrow the context. A failed job is not
 * rejected: listing answers an empty list, and a removal passes an empty optional to a finish
 * step, which still produces the answer. Cancelling a bulk removal goes through the library's own
 * state, not through CommandEnv.
 */
#include "commands/bloatware_commands.h"

#include <optional>
#include <string>
#include <utility>

#include "bloatware/bloatware_removal.h"
#include "cleanup/audit_log.h"
#include "runtime/runtime.h"

namespace corvantix::commands {

namespace {

Result<std::string> list_bloatware_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto outcome =
      env.runtime
          .spawn_blocking([&ctx] {
            return bloatware::list_bloatware_states(bloatware::system_state_sources(ctx));
          })
          .join();
  return wire::encode(outcome ? std::move(*outcome) : std::vector<bloatware::BloatwareEntry>{});
}

Result<std::string> remove_bloatware_body(CommandEnv& env, const wire::Arguments& args) {
  auto id = wire::arg_text("remove_bloatware", "id", args);
  if (!id) return id;
  const platform::Context& ctx = env.ctx;
  auto outcome = env.runtime
                     .spawn_blocking([&ctx, id = *id] {
                       // The id is copied into the job because the finish step below needs it
                       // again, also when the job failed.
                       return bloatware::remove_bloatware(bloatware::system_removal_ports(ctx), id);
                     })
                     .join();
  std::optional<bloatware::BloatwareRemoval> done;
  if (outcome) done = std::move(*outcome);
  return wire::encode(bloatware::finish_bloatware_removal(ctx, cleanup::system_process_locks(), *id,
                                                          std::move(done)));
}

Result<std::string> remove_bloatware_bulk_body(CommandEnv& env, const wire::Arguments& args) {
  auto ids = wire::arg_text_list("remove_bloatware_bulk", "ids", args);
  if (!ids) return std::move(ids).take_error();
  const platform::Context& ctx = env.ctx;
  // Counted before the list is moved into the closure; afterwards ids no longer reliably holds its
  // entries, and the finish step needs the number even if the job yields nothing.
  const std::size_t requested = ids->size();
  auto outcome =
      env.runtime
          .spawn_blocking([&ctx, ids = std::move(*ids)] {
            return bloatware::remove_bloatware_bulk(bloatware::system_removal_ports(ctx), ids);
          })
          .join();
  std::optional<std::vector<bloatware::BloatwareRemoval>> done;
  if (outcome) done = std::move(*outcome);
  return wire::encode(bloatware::finish_bloatware_bulk(ctx, cleanup::system_process_locks(),
                                                       requested, std::move(done)));
}

// Synchronous, so it runs on the serial command thread while a bulk removal occupies a job of its
// own. The answer true is fixed: it does not tell whether a run was in progress.
Result<std::string> cancel_bloatware_bulk_body(CommandEnv&, const wire::Arguments&) {
  bloatware::cancel_bloatware_bulk();
  return wire::encode(true);
}

}  // namespace

std::vector<CommandSpec> bloatware_commands() {
  return {
      {"list_bloatware", Mode::background, list_bloatware_body},
      {"remove_bloatware", Mode::background, remove_bloatware_body},
      {"remove_bloatware_bulk", Mode::background, remove_bloatware_bulk_body},
      {"cancel_bloatware_bulk", Mode::synchronous, cancel_bloatware_bulk_body},
  };
}

}  // namespace corvantix::commands
