#pragma once
// Recycle Bin port: moves one file or folder, with everything inside it, to the Recycle
// Bin of its drive. Windows: the shell's file operation. Linux stand-in: the drive's own
// "$Recycle.Bin\<user id>" folder, where each item keeps an index record beside it.
#include <memory>
#include <string>

#include "core/result.h"
#include "platform/context.h"

namespace corvantix::platform {

class RecycleBin {
 public:
  virtual ~RecycleBin() = default;
  // `path` is absolute and final: its folders are resolved and it is moved exactly as
  // written (a link at its end is moved itself). The error names the failed step.
  virtual Status recycle(const std::string& path) const = 0;
};

// The system's Recycle Bin. The stand-in works through the ports of `ctx`, which must
// outlive it; the Windows one needs nothing of it.
std::unique_ptr<RecycleBin> make_recycle_bin(const Context& ctx);

}  // namespace corvantix::platform
