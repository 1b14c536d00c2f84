#pragma once
// Random stand-in: OpenSSL's generator.
#include <memory>

#include "platform/random.h"

namespace corvantix::platform::linux_standin {

std::unique_ptr<Random> make_random();

}  // namespace corvantix::platform::linux_standin
