/*
 * Carries one forensic page read from a client process to the elevated worker and back. The client
 * end wraps the request in a list of one task, hands it to a runner and copies each task result
 * into an ElevatedAnswer; the worker end validates, reads the page and answers with its JSON or an
 * error text. A run that fails as a whole becomes the error of the Result, while a failed task is
 * an answer with ok false, so a caller has to check both.
 */
#include "forensics/elevated_read.h"

#include <utility>

#include "forensics/builtin_collectors.h"
#include "forensics/page_json.h"

namespace corvantix::forensics {

Result<std::vector<ElevatedAnswer>> run_elevated_read(const elevated::ElevatedTaskRunner& run_tasks,
                                                      const ForensicReadRequest& request) {
  elevated::ElevatedRunResult run = run_tasks({elevated::ReadForensic{request}});
  if (!run.ok()) return make_error(elevated::format_elevated_run_error(*run.error));
  std::vector<ElevatedAnswer> answers;
  answers.reserve(run.results.size());
  for (elevated::ElevatedResult& result : run.results) {
    answers.push_back({result.ok, std::move(result.message)});
  }
  return answers;
}

Result<std::vector<ElevatedAnswer>> run_elevated_read(const ForensicReadRequest& request) {
  return run_elevated_read(elevated::system_elevated_task_runner(), request);
}

ElevatedAnswer run_read_forensic_task(const platform::Context& ctx,
                                      const ForensicReadRequest& request) {
  if (auto invalid = validate_read_request(request)) {
    return {false, "invalid forensic request: " + *invalid};
  }
  // Must come before the read, which gets the artifact registry through env.
  register_forensic_collectors();
  ReadEnv env{ctx, artifact_registry(), [] { return true; },
              [](const ForensicReadRequest&) -> Result<std::vector<ElevatedAnswer>> {
                return make_error("elevated worker cannot start another elevated worker");
              }};
  Result<std::string> text = read_artifact_page_json(env, request, "serialize forensic response: ");
  if (!text) return {false, text.error()};
  return {true, std::move(*text)};
}

void register_read_forensic_handler(elevated::TaskHandlers& handlers) {
  handlers.on<elevated::ReadForensic>(
      [](const elevated::TaskRunContext& run, const elevated::ReadForensic& task) {
        ElevatedAnswer answer = run_read_forensic_task(run.ctx, task.request);
        return elevated::ElevatedResult{answer.ok, std::move(answer.message)};
      });
}

}  // namespace corvantix::forensics
