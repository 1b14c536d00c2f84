#include "platform/linux/os_error.h"

#include <cerrno>
#include <system_error>

namespace corvantix::platform::linux_standin {

Error os_error(int code) {
  return make_error(std::system_category().message(code) + " (os error " + std::to_string(code) +
                    ")");
}

Error last_os_error() { return os_error(errno); }

}  // namespace corvantix::platform::linux_standin
