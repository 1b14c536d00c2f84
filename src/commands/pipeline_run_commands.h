#pragma once
// The rows of pipeline runs and their history: run_pipeline (background, with
// "pipeline://progress" events), cancel_pipeline, last_pipeline_run,
// list_pipeline_runs, clear_pipeline_runs and export_pipeline_run_report (synchronous).
#include <functional>
#include <string>
#include <vector>

#include "commands/command.h"
#include "pipelines/pipeline_runner.h"

namespace corvantix::commands {

std::vector<CommandSpec> pipeline_run_commands();

// The ports of one run, given the emitter of its events.
using RunPortsMaker = std::function<pipelines::PipelineRunPorts(
    const platform::Context& ctx, std::function<void(std::string payload)> emit)>;

// run_pipeline with the run's ports as a parameter (the row uses system_run_ports).
Result<std::string> run_pipeline_body(CommandEnv& env, const wire::Arguments& args,
                                      const RunPortsMaker& make_ports);

}  // namespace corvantix::commands
