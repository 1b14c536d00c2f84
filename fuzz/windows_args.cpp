// Argument texts of Windows command lines (uninstall strings, task actions) as the Linux
// stand-in splits them for a program it starts. Quoting the arguments found, the way the
// program's own command lines are built, and splitting again gives the same arguments.
#include "platform/linux/windows_args.h"

#include <string>
#include <vector>

#include "fuzz_input.h"
#include "platform/process.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  const std::vector<std::string> args = platform::linux_standin::split_windows_args(text);
  std::string line;
  for (const std::string& arg : args)
    line += (line.empty() ? "" : " ") + platform::quote_windows_arg(arg);
  if (platform::linux_standin::split_windows_args(line) != args)
    fuzzing::fail("quoted arguments split differently", text, line);
  return 0;
}
