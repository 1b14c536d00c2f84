#pragma once
// The two events of a maintenance run: one "maint://line" per output line and one
// "maint://done" (the ToolRunResult) after the last of them.
#include <functional>
#include <string>
#include <string_view>

namespace corvantix::maintenance {

inline constexpr std::string_view kMaintLineEvent = "maint://line";
inline constexpr std::string_view kMaintDoneEvent = "maint://done";

// Where a line came from: the runner itself ("info"), or the child's pipes.
inline constexpr std::string_view kInfoStream = "info";
inline constexpr std::string_view kStdoutStream = "stdout";
inline constexpr std::string_view kStderrStream = "stderr";

// The "info" line of a run that the user aborted.
inline constexpr std::string_view kAbortLine = "[Corvantix] Aborted by user.";

// Hands one event (name, compact JSON payload) to the page; a failed delivery is the
// receiver's concern.
using EventEmitter = std::function<void(std::string_view name, std::string payload)>;

// {"line":...,"stream":...,"taskId":...}: a map's keys, in alphabetical order.
std::string maint_line_payload(std::string_view task_id, std::string_view stream,
                               std::string_view line);

}  // namespace corvantix::maintenance
