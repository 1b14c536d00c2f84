#pragma once
// One forensic read: validate the request, find the collector, run it in this process
// into a capped PageSink or, for an admin-only collector without administrator rights,
// hand the request to the elevated worker and take the page from its answer; then
// append one line to "forensic-audit.log", whatever the outcome.
//
// In-process collections run one at a time (the registry's lock is held for the whole
// of collect); a read waiting for the elevated worker holds no lock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "forensics/artifact_registry.h"
#include "forensics/read_request.h"
#include "forensics/request_validation.h"
#include "platform/context.h"

namespace corvantix::forensics {

// One result of the elevated worker: ok and its message (for a read: the page's JSON).
struct ElevatedAnswer {
  bool ok = false;
  std::string message;
};

// Runs one readForensic task with the request in the elevated worker (one UAC prompt,
// no time limit): the worker's results in task order, or the display text of why none
// came back ("Elevation cancelled (UAC declined)", "Failed to launch elevated worker:
// ...", ...).
using ElevatedRead = std::function<Result<std::vector<ElevatedAnswer>>(const ForensicReadRequest&)>;

struct ReadEnv {
  const platform::Context& ctx;  // the clock and the data folder of the audit line
  ArtifactRegistry& registry;
  std::function<bool()> is_elevated;
  ElevatedRead run_elevated;
};

// The process's registry, is_process_elevated and the elevated worker, over `ctx`.
ReadEnv system_read_env(const platform::Context& ctx);

// The page, or the error text the page's promise rejects with. A crash of the collector
// poisons the registry, is audited and goes on to the caller (the runtime turns it into
// its text).
Result<Wire> read_artifact_page(const ReadEnv& env, ForensicReadRequest request);

// The same read answered as the page's JSON text (page_json.h): a page that cannot be
// written is the read's failure (its text behind `write_error_prefix`), and its audit
// line says so.
Result<std::string> read_artifact_page_json(const ReadEnv& env, ForensicReadRequest request,
                                            std::string_view write_error_prefix = {});

}  // namespace corvantix::forensics
