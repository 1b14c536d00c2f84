#pragma once
// Which processes run: the id of this one, and whether another id is alive.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/context.h"

namespace corvantix::platform {

std::uint32_t current_process_id();

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // Empty when the system cannot tell.
  virtual std::optional<bool> is_running(std::uint32_t pid) const = 0;
};

// Windows asks tasklist.exe of the system folder through the process port of `ctx`
// (which must outlive it); the stand-in reads the host's process table.
std::unique_ptr<ProcessTable> make_process_table(const Context& ctx);

}  // namespace corvantix::platform
