#pragma once
// The two ends of an admin-only read through the elevated worker.
//   client: run_elevated_read sends one readForensic task and returns the worker's
//           results (page_read.cpp reads the page out of the first);
//   worker: run_read_forensic_task is the worker's handler for a readForensic task.
#include <vector>

#include "core/result.h"
#include "forensics/page_read.h"
#include "forensics/read_request.h"

namespace corvantix::forensics {

// Until the elevated worker is part of the build this fails with "Failed to launch
// elevated worker: elevated worker is not available in this build".
Result<std::vector<ElevatedAnswer>> run_elevated_read(const ForensicReadRequest& request);

// In the elevated worker: validates ("invalid forensic request: " and the check's text),
// registers the collectors, reads the page in this process (which counts as elevated:
// it was started as the elevated instance, and must never start another) and answers
// ok with the page's JSON, or ok false with the read's error or "serialize forensic
// response: " and the writer's text. The read appends its own audit line.
ElevatedAnswer run_read_forensic_task(const platform::Context& ctx,
                                      const ForensicReadRequest& request);

}  // namespace corvantix::forensics
