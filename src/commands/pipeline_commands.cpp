/*
 * Serves the pipeline store and its schedule: a body decodes its arguments, calls the store and
 * answers with a serialized pipeline, a quoted string or JSON null. Every body takes the Task
 * Scheduler as a parameter, even those that ignore it, so that all fit one function type and one
 * table. The public rows are generated from that table, each wrapped to make the system scheduler
 * for its call. The lookup by name returns the bare body from the same table.
 */
#include "commands/pipeline_commands.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "pipelines/pipeline_id.h"
#include "pipelines/pipeline_schedule.h"
#include "pipelines/pipeline_store.h"
#include "pipelines/pipeline_wire.h"
#include "wire/writer.h"

namespace corvantix::commands {

namespace {

using platform::TaskScheduler;

// The JSON text null, used both for "done, nothing to return" and for "no such value".
const std::string kNullJson = "null";

// An id argument: decoded, then held to the id rule before it can name a file.
Result<std::string> pipeline_id_arg(std::string_view command, std::string_view key,
                                    const wire::Arguments& args) {
  Result<std::string> id = wire::arg_text(command, key, args);
  if (!id) return id;
  if (Status s = pipelines::check_pipeline_id(*id); !s) return make_error(s.error());
  return id;
}

// Takes the Result by value so that the error can be moved out of it; a stored pipeline is sent
// back as the store returned it.
Result<std::string> answer(Result<pipelines::Pipeline> pipeline) {
  if (!pipeline) return std::move(pipeline).take_error();
  return pipelines::serialize_pipeline(*pipeline);
}

// For operations without a value: success becomes null, and the message of a failure is kept.
Result<std::string> answer_null(const Status& status) {
  if (!status) return make_error(status.error());
  return kNullJson;
}

Result<std::string> list_pipelines_body(CommandEnv& env, const wire::Arguments&,
                                        const TaskScheduler&) {
  return pipelines::serialize_pipeline_list(pipelines::list_pipelines(env.ctx));
}

Result<std::string> get_pipeline_body(CommandEnv& env, const wire::Arguments& args,
                                      const TaskScheduler&) {
  Result<std::string> id = pipeline_id_arg("get_pipeline", "id", args);
  if (!id) return id;
  std::optional<pipelines::Pipeline> pipeline = pipelines::load_pipeline(env.ctx, *id);
  // A pipeline that can't be loaded is null here, not an error, so callers must tell null from a
  // pipeline object.
  return pipeline ? pipelines::serialize_pipeline(*pipeline) : kNullJson;
}

Result<std::string> create_pipeline_body(CommandEnv& env, const wire::Arguments& args,
                                         const TaskScheduler& scheduler) {
  auto pipeline = wire::arg<pipelines::Pipeline>("create_pipeline", "pipeline", args);
  if (!pipeline) return std::move(pipeline).take_error();
  // The decoded pipeline is moved into the store. The answer is serialized from what the store
  // returns, so it shows the pipeline as the store left it, not as it was sent.
  return answer(pipelines::insert_new_pipeline(env.ctx, scheduler, std::move(*pipeline)));
}

Result<std::string> save_pipeline_body(CommandEnv& env, const wire::Arguments& args,
                                       const TaskScheduler& scheduler) {
  auto pipeline = wire::arg<pipelines::Pipeline>("save_pipeline", "pipeline", args);
  if (!pipeline) return std::move(pipeline).take_error();
  return answer(pipelines::save_pipeline(env.ctx, scheduler, std::move(*pipeline)));
}

Result<std::string> clone_pipeline_body(CommandEnv& env, const wire::Arguments& args,
                                        const TaskScheduler& scheduler) {
  Result<std::string> id = pipeline_id_arg("clone_pipeline", "id", args);
  if (!id) return id;
  auto new_name = wire::arg_text_opt("clone_pipeline", "newName", args);
  // Tests only whether the argument could be decoded. A missing newName passes, and the empty
  // optional goes on to clone_pipeline.
  if (!new_name) return std::move(new_name).take_error();
  return answer(pipelines::clone_pipeline(env.ctx, scheduler, *id, *new_name));
}

Result<std::string> delete_pipeline_body(CommandEnv& env, const wire::Arguments& args,
                                         const TaskScheduler& scheduler) {
  Result<std::string> id = pipeline_id_arg("delete_pipeline", "id", args);
  if (!id) return id;
  // The scheduler goes along because a pipeline may have a scheduled task as well as a file.
  return answer_null(pipelines::delete_pipeline(env.ctx, scheduler, *id));
}

Result<std::string> slugify_pipeline_name_body(CommandEnv&, const wire::Arguments& args,
                                               const TaskScheduler&) {
  Result<std::string> name = wire::arg_text("slugify_pipeline_name", "name", args);
  if (!name) return name;
  // Takes free text, so the id rule is not applied to the input; nothing is stored or looked up.
  return wire::quote(pipelines::slugify_pipeline_name(*name));
}

Result<std::string> export_pipeline_body(CommandEnv& env, const wire::Arguments& args,
                                         const TaskScheduler&) {
  // The id is checked before targetPath is decoded, so when both are bad the error is about the
  // id.
  Result<std::string> id = pipeline_id_arg("export_pipeline", "id", args);
  if (!id) return id;
  Result<std::string> target = wire::arg_text("export_pipeline", "targetPath", args);
  if (!target) return target;
  return answer_null(pipelines::export_pipeline(env.ctx, *id, *target));
}

Result<std::string> import_pipeline_body(CommandEnv& env, const wire::Arguments& args,
                                         const TaskScheduler&) {
  Result<std::string> source = wire::arg_text("import_pipeline", "sourcePath", args);
  if (!source) return source;
  return answer(pipelines::import_pipeline(env.ctx, *source));
}

// An id that breaks the rule answers null without asking the Task Scheduler: a "\" in
// the task name would name a task in another folder.
Result<std::string> next_pipeline_run_time_body(CommandEnv&, const wire::Arguments& args,
                                                const TaskScheduler& scheduler) {
  Result<std::string> id = wire::arg_text("next_pipeline_run_time", "pipelineId", args);
  if (!id) return id;
  if (!pipelines::is_valid_pipeline_id(*id)) return kNullJson;
  std::optional<std::string> next = pipelines::next_pipeline_run_time(scheduler, *id);
  // No next run is null as well, so a caller can't tell it from an id that breaks the rule.
  return next ? wire::quote(*next) : kNullJson;
}

// Has no mode field, unlike a CommandSpec, because pipeline_rows gives every row the synchronous
// mode.
struct PipelineNamedBody {
  std::string_view name;
  PipelineBody body;
};

// The one place to add a row: the command list and the lookup both follow it. It has to be
// constexpr because the bodies are used as template arguments.
constexpr PipelineNamedBody kPipelineBodies[] = {
    {"list_pipelines", list_pipelines_body},
    {"get_pipeline", get_pipeline_body},
    {"create_pipeline", create_pipeline_body},
    {"save_pipeline", save_pipeline_body},
    {"clone_pipeline", clone_pipeline_body},
    {"delete_pipeline", delete_pipeline_body},
    {"slugify_pipeline_name", slugify_pipeline_name_body},
    {"export_pipeline", export_pipeline_body},
    {"import_pipeline", import_pipeline_body},
    {"next_pipeline_run_time", next_pipeline_run_time_body},
};

// Turns a three-parameter body into the two-parameter form of a row. The scheduler is made anew
// for each call and destroyed after B returns, so a body must not keep the reference.
template <PipelineBody B>
Result<std::string> with_system_scheduler(CommandEnv& env, const wire::Arguments& args) {
  const std::unique_ptr<TaskScheduler> scheduler = platform::make_system_task_scheduler(env.ctx);
  return B(env, args, *scheduler);
}

template <std::size_t... I>
std::vector<CommandSpec> pipeline_rows(std::index_sequence<I...>) {
  return {CommandSpec{kPipelineBodies[I].name, Mode::synchronous,
                      with_system_scheduler<kPipelineBodies[I].body>}...};
}

}  // namespace

std::vector<CommandSpec> pipeline_commands() {
  return pipeline_rows(std::make_index_sequence<std::size(kPipelineBodies)>{});
}

// A linear search by exact, case-sensitive name. Callers must check for null before calling the
// result.
PipelineBody pipeline_command_body(std::string_view name) {
  for (const PipelineNamedBody& row : kPipelineBodies) {
    if (row.name == name) return row.body;
  }
  return nullptr;
}

}  // namespace corvantix::commands
