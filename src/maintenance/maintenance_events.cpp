/*
 * Packs one output line with its stream and run id into a local record and encodes that as the
 * JSON payload of a line event.
 */
#include "maintenance/maintenance_events.h"

#include <tuple>

#include "wire/record.h"

namespace corvantix::maintenance {

namespace {

struct LinePayload {
  std::string line;
  std::string stream;
  std::string task_id;
};

}  // namespace

}  // namespace corvantix::maintenance

namespace corvantix::wire {

template <>
struct Record<maintenance::LinePayload> {
  static constexpr std::string_view name = "MaintLine";
  static constexpr auto fields =
      std::make_tuple(field("line", &maintenance::LinePayload::line),
                      field("stream", &maintenance::LinePayload::stream),
                      field("taskId", &maintenance::LinePayload::task_id));
};

}  // namespace corvantix::wire

namespace corvantix::maintenance {

std::string maint_line_payload(std::string_view task_id, std::string_view stream,
                               std::string_view line) {
  // The arguments arrive as id, stream, line but the record is filled as line, stream, id; all
  // three are strings, so a swapped pair would still compile.
  return wire::encode(LinePayload{std::string(line), std::string(stream), std::string(task_id)});
}

}  // namespace corvantix::maintenance
