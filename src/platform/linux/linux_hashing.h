#pragma once
// Hashing stand-in: SHA-256 through OpenSSL's EVP interface.
#include <memory>

#include "platform/hashing.h"

namespace corvantix::platform::linux_standin {

std::unique_ptr<Hashing> make_hashing();

}  // namespace corvantix::platform::linux_standin
