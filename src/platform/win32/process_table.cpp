/*
 * Answers whether a process id is in use by running tasklist.exe, filtered to that id, through the
 * context's process port and searching its CSV output. A run that fails gives none, which is
 * distinct from "not running".
 */
#include "platform/process_table.h"

#include <windows.h>

#include <string>

namespace corvantix::platform {

namespace {

class TasklistProcessTable final : public ProcessTable {
 public:
  explicit TasklistProcessTable(const Context& ctx) : ctx_(ctx) {}

  std::optional<bool> is_running(std::uint32_t pid) const override {
    ProcessSpec spec;
    spec.program = ctx_.processes->system_program("tasklist.exe");
    spec.args = {"/FI", "PID eq " + std::to_string(pid), "/NH", "/FO", "CSV"};
    Result<ProcessOutput> out = ctx_.processes->run(spec);
    if (!out) return std::nullopt;
    // The process-id field of a CSV line is the id in double quotation marks.
    std::string field(1, '"');
    field += std::to_string(pid);
    field += '"';
    // The quotation marks make the match exact: 12 is not found in "3412".
    return out->out.find(field) != std::string::npos;
  }

 private:
  // Held by reference, so the context must outlive this table.
  const Context& ctx_;
};

}  // namespace

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

std::unique_ptr<ProcessTable> make_process_table(const Context& ctx) {
  return std::make_unique<TasklistProcessTable>(ctx);
}

}  // namespace corvantix::platform
