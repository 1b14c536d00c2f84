#pragma once
// A Windows argument text split the way CommandLineToArgvW splits what follows the
// program name, so that raw argument texts reach Linux programs as Windows programs
// would see them, without a shell in between.
#include <string>
#include <string_view>
#include <vector>

namespace corvantix::platform::linux_standin {

std::vector<std::string> split_windows_args(std::string_view text);

}  // namespace corvantix::platform::linux_standin
