#pragma once
// The outcome of one pipeline run and of each of its steps, and their JSON forms: the
// compact form of command results and the indented form of the run history and of an
// exported report. Keys always come in declaration order and every key is written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "pipelines/pipeline_wire.h"
#include "wire/record.h"

namespace corvantix::pipelines {

struct PipelineStepReport {
  std::string module_id;
  std::string module_name;  // the module id again for a step whose module did not run
  std::uint32_t items_found = 0;
  std::uint64_t bytes_found = 0;
  std::uint32_t items_cleaned = 0;
  std::uint64_t bytes_cleaned = 0;
  std::uint64_t duration_ms = 0;  // the scan only, not the removal after it
  std::optional<std::string> error;
  bool skipped = false;  // cancelled or aborted before it ran

  bool operator==(const PipelineStepReport&) const = default;
};

struct PipelineRunReport {
  std::string run_id;
  std::string pipeline_id;
  std::string pipeline_name;
  UtcTime started_at;
  UtcTime finished_at;
  std::vector<PipelineStepReport> steps;  // one per pipeline step, in step order
  std::uint32_t total_items_found = 0;
  std::uint64_t total_bytes_found = 0;
  std::uint32_t total_items_cleaned = 0;
  std::uint64_t total_bytes_cleaned = 0;
  bool cancelled = false;

  bool operator==(const PipelineRunReport&) const = default;
};

std::string serialize_pipeline_run_report(const PipelineRunReport& report);
std::string serialize_step_reports(const std::vector<PipelineStepReport>& steps);
// Indented by two spaces, no line break after the closing brace.
std::string write_pipeline_run_report_pretty(const PipelineRunReport& report);

}  // namespace corvantix::pipelines

namespace corvantix::wire {

template <>
struct Record<pipelines::PipelineStepReport> {
  using S = pipelines::PipelineStepReport;
  static constexpr std::string_view name = "PipelineStepReport";
  static constexpr auto fields = std::make_tuple(
      field("moduleId", &S::module_id), field("moduleName", &S::module_name),
      field("itemsFound", &S::items_found), field("bytesFound", &S::bytes_found),
      field("itemsCleaned", &S::items_cleaned), field("bytesCleaned", &S::bytes_cleaned),
      field("durationMs", &S::duration_ms), field("error", &S::error),
      defaulted_field("skipped", &S::skipped));
};

template <>
struct Record<pipelines::PipelineRunReport> {
  using R = pipelines::PipelineRunReport;
  static constexpr std::string_view name = "PipelineRunReport";
  static constexpr auto fields =
      std::make_tuple(defaulted_field("runId", &R::run_id), field("pipelineId", &R::pipeline_id),
                      field("pipelineName", &R::pipeline_name), field("startedAt", &R::started_at),
                      field("finishedAt", &R::finished_at), field("steps", &R::steps),
                      field("totalItemsFound", &R::total_items_found),
                      field("totalBytesFound", &R::total_bytes_found),
                      field("totalItemsCleaned", &R::total_items_cleaned),
                      field("totalBytesCleaned", &R::total_bytes_cleaned),
                      defaulted_field("cancelled", &R::cancelled));
};

}  // namespace corvantix::wire
