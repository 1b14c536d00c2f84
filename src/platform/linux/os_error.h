#pragma once
// System error texts in the one form the system shows them: "<text> (os error N)".
#include "core/result.h"

namespace corvantix::platform::linux_standin {

Error os_error(int code);
// The error of the last failed call (errno).
Error last_os_error();

}  // namespace corvantix::platform::linux_standin
