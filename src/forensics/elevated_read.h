#pragma once
// The two ends of an admin-only read through the elevated worker.
//   client: run_elevated_read sends one readForensic task through run_elevated_tasks and
//           returns the worker's results (page_read.cpp reads the page out of the first);
//   worker: run_read_forensic_task is the worker's handler for a readForensic task,
//           registered with the worker's table by register_read_forensic_handler.
#include <vector>

#include "core/result.h"
#include "elevated/client.h"
#include "elevated/task_handlers.h"
#include "forensics/page_read.h"
#include "forensics/read_request.h"

namespace corvantix::forensics {

// One readForensic task with the whole request; a run that gives no results fails with
// its display text ("Elevation cancelled (UAC declined)", ...).
Result<std::vector<ElevatedAnswer>> run_elevated_read(const elevated::ElevatedTaskRunner& run_tasks,
                                                      const ForensicReadRequest& request);
// The same through the process's own elevated launch.
Result<std::vector<ElevatedAnswer>> run_elevated_read(const ForensicReadRequest& request);

// In the elevated worker: validates ("invalid forensic request: " and the check's text),
// registers the collectors, reads the page in this process (which counts as elevated:
// it was started as the elevated instance, and must never start another) and answers
// ok with the page's JSON, or ok false with the read's error or "serialize forensic
// response: " and the writer's text. The read appends its own audit line.
ElevatedAnswer run_read_forensic_task(const platform::Context& ctx,
                                      const ForensicReadRequest& request);

// Makes run_read_forensic_task the worker's handler of readForensic tasks.
void register_read_forensic_handler(elevated::TaskHandlers& handlers);

}  // namespace corvantix::forensics
