/*
 * Runs three read-only scans as blocking jobs and encodes what they return. A body joins its job
 * before it returns, which is what lets the job hold the context by reference. The bodies differ
 * in how they treat a failed job: the extensions scan reports it, the two network lists hide it.
 */
#include "commands/network_commands.h"

#include <string>
#include <utility>

#include "extensions/browser_extensions.h"
#include "network/network_lists.h"
#include "runtime/runtime.h"

namespace corvantix::commands {

namespace {

Result<std::string> list_browser_extensions_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto job =
      env.runtime.spawn_blocking([&ctx] { return extensions::scan_browser_extensions(ctx); });
  auto outcome = job.join();
  // The prefix is part of the text callers receive. Only a failed job gets here, since the scan
  // has no error result of its own.
  if (!outcome) return make_error("browser-extensions scanner panicked: " + outcome.error());
  return wire::encode(*outcome);
}

Result<std::string> list_network_listening_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking([&ctx] { return network::list_listening_endpoints(ctx); });
  auto outcome = job.join();
  // The fallback names the element type so that both branches give the same vector type, and an
  // empty one encodes as an empty list.
  return wire::encode(outcome ? std::move(*outcome) : std::vector<network::ListeningEndpoint>{});
}

Result<std::string> list_network_egress_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking([&ctx] { return network::list_egress_connections(ctx); });
  auto outcome = job.join();
  return wire::encode(outcome ? std::move(*outcome) : std::vector<network::EgressConnection>{});
}

}  // namespace

std::vector<CommandSpec> network_commands() {
  return {
      {"list_browser_extensions", Mode::background, list_browser_extensions_body},
      {"list_network_listening", Mode::background, list_network_listening_body},
      {"list_network_egress", Mode::background, list_network_egress_body},
  };
}

}  // namespace corvantix::commands
