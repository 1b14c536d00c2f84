/*
 * Writes errno values as error texts and reads the code back out of such a text to recognise a
 * missing path.
 */
#include "platform/linux/os_error.h"

#include <cerrno>
#include <system_error>

#include "platform/os_error_kind.h"

namespace corvantix::platform::linux_standin {

Error os_error(int code) {
  return make_error(std::system_category().message(code) + " (os error " + std::to_string(code) +
                    ")");
}

Error last_os_error() { return os_error(errno); }

}  // namespace corvantix::platform::linux_standin

namespace corvantix::platform {

bool is_not_found_error(std::string_view error_text) {
  const std::optional<long> code = os_error_code(error_text);
  // ENOTDIR counts too: a parent in the path is a file, so nothing exists below it.
  return code && (*code == ENOENT || *code == ENOTDIR);
}

}  // namespace corvantix::platform
