#pragma once
// The rows of the pipeline store and its schedule, all synchronous: list_pipelines,
// get_pipeline, create_pipeline, save_pipeline, clone_pipeline, delete_pipeline,
// slugify_pipeline_name, export_pipeline, import_pipeline, next_pipeline_run_time.
// An id argument that breaks the id rule is refused before any file is touched.
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "platform/task_scheduler.h"

namespace corvantix::commands {

std::vector<CommandSpec> pipeline_commands();

using PipelineBody = Result<std::string> (*)(CommandEnv& env, const wire::Arguments& args,
                                             const platform::TaskScheduler& scheduler);

// The body of the row `name` with the Task Scheduler as a parameter (the rows use the
// system's, made over `env.ctx`); null for another name.
PipelineBody pipeline_command_body(std::string_view name);

}  // namespace corvantix::commands
