/*
 * Turns run and step reports into JSON through the field tables in the header, so key names and
 * order change there.
 */
#include "pipelines/run_report.h"

namespace corvantix::pipelines {

std::string serialize_pipeline_run_report(const PipelineRunReport& report) {
  return wire::encode(report);
}

std::string serialize_step_reports(const std::vector<PipelineStepReport>& steps) {
  return wire::encode(steps);
}

std::string write_pipeline_run_report_pretty(const PipelineRunReport& report) {
  return wire::encode_pretty(report);
}

}  // namespace corvantix::pipelines
