#pragma once
// One accepted connection as the host's logic sees it: the platform layer's byte stream
// (a socket on 127.0.0.1); tests use an in-memory pair.
#include "platform/byte_stream.h"

namespace corvantix::testhost {

using Connection = platform::ByteStream;

}  // namespace corvantix::testhost
