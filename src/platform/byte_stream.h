#pragma once
// A byte stream both ways, such as an accepted socket: what a listener of the platform
// layer hands to the code above it.
#include <cstddef>
#include <string_view>

namespace corvantix::platform {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Waits for up to `size` bytes; 0 once the peer has ended the stream or on failure.
  virtual std::size_t read(char* out, std::size_t size) = 0;
  // All of `bytes`, or false.
  virtual bool write(std::string_view bytes) = 0;
  // Ends both directions: a read waiting elsewhere returns 0.
  virtual void shutdown() = 0;
};

}  // namespace corvantix::platform
