/*
 * Encodes a run's outcome as JSON through its field table.
 */
#include "maintenance/tool_run_result.h"

namespace corvantix::maintenance {

std::string tool_run_result_to_json(const ToolRunResult& result) { return wire::encode(result); }

}  // namespace corvantix::maintenance
