#pragma once
// Elevated-launch port: starts a program with administrator rights and waits until it has
// ended, handing over the launcher's output lines as they arrive ("PID:<id>", then
// "EXIT:<code>", or "ERR:<message>" when the start failed or the prompt was declined).
//
// Windows: Windows PowerShell (by its full path) runs the launch script, whose
// Start-Process -Verb RunAs shows the UAC prompt. Linux stand-in: there is no elevation;
// the program starts as an ordinary child marked as the stand-in's elevated child (the
// only process whose elevation answer is true), and the port prints the lines the script
// would. With CORVANTIX_STANDIN_UAC=decline in the environment it declines instead.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/context.h"
#include "platform/process.h"

namespace corvantix::platform {

struct ElevatedLaunch {
  std::string executable;         // Windows path of the program to start elevated
  std::vector<std::string> args;  // its arguments
  // The Windows PowerShell script that starts exactly the above through the UAC prompt and
  // prints the lines described at the top; the Linux stand-in does not run it.
  std::string windows_script;
};

class Elevation {
 public:
  virtual ~Elevation() = default;
  // Whether this process is elevated, when the platform knows without asking Windows
  // PowerShell: the Linux stand-in always knows; on Windows none (PowerShell is asked).
  virtual std::optional<bool> known_elevation() const = 0;
  // Runs the launch to its end, each output line to `on_line` on the calling thread or a
  // reader thread, one at a time. An error only when the launcher itself cannot start.
  virtual Status launch(const ElevatedLaunch& launch, const LineHandler& on_line) const = 0;
};

// Over the ports of `ctx`, which must outlive the result.
std::unique_ptr<Elevation> make_elevation(const Context& ctx);

}  // namespace corvantix::platform
