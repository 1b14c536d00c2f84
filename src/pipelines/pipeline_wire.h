#pragma once
// The two JSON forms of a pipeline: the indented form of pipeline and export files and
// the compact form of command results, and the two readers (a file's text, a command's
// argument). Keys come in declaration order; the schedule is an object tagged by "kind"
// with snake-case fields, and the legacy empty-string schedule still reads as off.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "modules/manifest_wire.h"
#include "pipelines/pipeline.h"
#include "wire/record.h"

namespace corvantix::pipelines {

// One pipeline from a whole text; every refusal ends in " at line L column C".
Result<Pipeline> deserialize_pipeline(std::string_view text);
// One pipeline from the value of a command argument; same rules, no position.
Result<Pipeline> decode_pipeline_arg(const wire::Json& value);

// Indented by two spaces, no line break after the closing brace.
std::string write_pipeline_pretty(const Pipeline& pipeline);
std::string serialize_pipeline(const Pipeline& pipeline);
std::string serialize_pipeline_list(const std::vector<Pipeline>& pipelines);

}  // namespace corvantix::pipelines

namespace corvantix::wire {

namespace detail {
bool decode_utc_time(const Json& v, pipelines::UtcTime& out, DecodeError& err);
bool decode_pipeline_schedule(const Json& v, pipelines::PipelineSchedule& out, DecodeError& err);
void encode_pipeline_schedule(const pipelines::PipelineSchedule& schedule, Sink& sink);
}  // namespace detail

template <>
struct Codec<pipelines::UtcTime> {
  static bool decode(const Json& v, pipelines::UtcTime& out, DecodeError& err) {
    return detail::decode_utc_time(v, out, err);
  }
  static void encode(const pipelines::UtcTime& v, Sink& sink) { sink.string(format_time_z(v)); }
};

// Errors inside a schedule are placed at the end of the schedule's value.
template <>
struct Codec<pipelines::PipelineSchedule> {
  static bool decode(const Json& v, pipelines::PipelineSchedule& out, DecodeError& err) {
    return detail::decode_pipeline_schedule(v, out, err);
  }
  static void encode(const pipelines::PipelineSchedule& v, Sink& sink) {
    detail::encode_pipeline_schedule(v, sink);
  }
};

template <>
struct Record<pipelines::PipelineStep> {
  using S = pipelines::PipelineStep;
  static constexpr std::string_view name = "PipelineStep";
  static constexpr auto fields = std::make_tuple(
      field("moduleId", &S::module_id), defaulted_field("clean", &S::clean),
      field("actionId", &S::action_id), defaulted_field("stopOnError", &S::stop_on_error));
};

template <>
struct Record<pipelines::Pipeline> {
  using P = pipelines::Pipeline;
  static constexpr std::string_view name = "Pipeline";
  static constexpr auto fields = std::make_tuple(
      field("id", &P::id), field("name", &P::name), defaulted_field("description", &P::description),
      defaulted_field("icon", &P::icon), field("steps", &P::steps),
      defaulted_field("builtin", &P::builtin), defaulted_field("schedule", &P::schedule),
      field("createdAt", &P::created_at), field("updatedAt", &P::updated_at));
};

}  // namespace corvantix::wire
