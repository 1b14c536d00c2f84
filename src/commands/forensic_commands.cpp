/*
 * Lists the forensic artifacts and reads single pages of them, with the read environment passed to
 * the bodies as a parameter. One constant table pairs each command name with its body. The command
 * rows wrap those bodies so that they run with the system's environment, while a lookup by name
 * hands out the same bodies unwrapped for a caller with its own environment.
 */
#include "commands/forensic_commands.h"

#include <utility>

#include "forensics/page_json.h"
#include "forensics/read_request.h"
#include "runtime/runtime.h"
#include "wire/record.h"

namespace corvantix::commands {

namespace {

Result<std::string> list_forensic_artifacts_body(CommandEnv& env, const wire::Arguments&,
                                                 const forensics::ReadEnv& read) {
  auto job = env.runtime.spawn_blocking([&read] { return read.registry.list_artifacts(); });
  auto outcome = job.join();
  // A failed job answers like a registry without collectors.
  if (!outcome) return std::string("[]");
  return wire::encode(*outcome);
}

Result<std::string> read_forensic_artifact_page_body(CommandEnv& env, const wire::Arguments& args,
                                                     const forensics::ReadEnv& read) {
  auto request =
      wire::arg<forensics::ForensicReadRequest>("read_forensic_artifact_page", "request", args);
  if (!request) return std::move(request).take_error();
  // The request is moved into the job, and the lambda is `mutable` so that it can be moved on into
  // the reader.
  auto job = env.runtime.spawn_blocking(
      [&read, request = std::move(*request)]() mutable -> Result<std::string> {
        return forensics::read_artifact_page_json(read, std::move(request));
      });
  // Two layers of failure: the outer result tells whether the job finished, the inner one carries
  // the page's JSON or the read's own error.
  Result<Result<std::string>> outcome = job.join();
  if (!outcome) return make_error(outcome.error());
  return std::move(*outcome);
}

struct ForensicNamedBody {
  std::string_view name;
  ForensicBody body;
};

// Must stay `constexpr`, since its function pointers serve as template arguments below.
constexpr ForensicNamedBody kForensicBodies[] = {
    {"list_forensic_artifacts", list_forensic_artifacts_body},
    {"read_forensic_artifact_page", read_forensic_artifact_page_body},
};

// Builds a plain command body around `B`. `read` lives on this stack frame, so `B` must join any
// job that refers to it before returning.
template <ForensicBody B>
Result<std::string> with_system_env(CommandEnv& env, const wire::Arguments& args) {
  const forensics::ReadEnv read = forensics::system_read_env(env.ctx);
  return B(env, args, read);
}

}  // namespace

std::vector<CommandSpec> forensic_commands() {
  return {
      {kForensicBodies[0].name, Mode::background, with_system_env<kForensicBodies[0].body>},
      {kForensicBodies[1].name, Mode::background, with_system_env<kForensicBodies[1].body>},
  };
}

ForensicBody forensic_command_body(std::string_view name) {
  for (const ForensicNamedBody& row : kForensicBodies) {
    if (row.name == name) return row.body;
  }
  return nullptr;
}

}  // namespace corvantix::commands
