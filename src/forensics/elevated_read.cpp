#include "forensics/elevated_read.h"

#include "forensics/builtin_collectors.h"
#include "forensics/page_json.h"

namespace corvantix::forensics {

Result<std::vector<ElevatedAnswer>> run_elevated_read(const ForensicReadRequest& request) {
  (void)request;
  return make_error(
      "Failed to launch elevated worker: elevated worker is not available in this build");
}

ElevatedAnswer run_read_forensic_task(const platform::Context& ctx,
                                      const ForensicReadRequest& request) {
  if (auto invalid = validate_read_request(request)) {
    return {false, "invalid forensic request: " + *invalid};
  }
  register_forensic_collectors();
  ReadEnv env{ctx, artifact_registry(), [] { return true; },
              [](const ForensicReadRequest&) -> Result<std::vector<ElevatedAnswer>> {
                return make_error("elevated worker cannot start another elevated worker");
              }};
  Result<Wire> page = read_artifact_page(env, request);
  if (!page) return {false, page.error()};
  Result<std::string> text = write_forensic_page_json(*page);
  if (!text) return {false, "serialize forensic response: " + text.error()};
  return {true, std::move(*text)};
}

}  // namespace corvantix::forensics
