#pragma once
// Clock stand-in: the system clock and the C library's local time (TZ honoured).
#include <memory>

#include "platform/clock.h"

namespace corvantix::platform::linux_standin {

std::unique_ptr<Clock> make_clock();

}  // namespace corvantix::platform::linux_standin
