#pragma once
// Services of other subsystems that the start modes call. Each one here is a hook that
// stands in until its subsystem lands; the comment says what it waits for.
#include <memory>
#include <optional>
#include <string>

#include "app/event_loop.h"
#include "runtime/event_sink.h"
#include "runtime/runtime.h"

namespace corvantix::app {

// Elevated worker: runs the tasks of `task_file` (which must match `digest`) through the
// built table of task handlers, writes its one diagnostic line to standard error and
// returns the process's exit code.
int elevated_worker_main(const std::string& task_file, const std::optional<std::string>& digest);

// Forensics: registers the built-in artefact collectors in the process's registry.
void register_forensic_collectors();

// Updates: removes update download files that earlier runs left behind (one-shot
// thread).
void clean_stale_update_downloads();

// Running apps: wakes apps an earlier run left asleep (one-shot thread).
void resume_orphaned_sleepers();

// Pipelines: the run of one stored pipeline without a window over the system's ports,
// its work on `runtime`'s blocking pool and its events to `events`; returns the run's
// exit code.
int run_headless_pipeline(runtime::Runtime& runtime, runtime::EventSink events,
                          const std::string& pipeline_id);

}  // namespace corvantix::app
