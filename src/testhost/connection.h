#pragma once
// One accepted connection as the host's logic sees it: a byte stream both ways. The
// socket behind it belongs to the platform layer; tests use an in-memory pair.
#include <cstddef>
#include <string_view>

namespace corvantix::testhost {

class Connection {
 public:
  virtual ~Connection() = default;
  // Waits for up to `size` bytes; 0 once the peer has ended the stream or on failure.
  virtual std::size_t read(char* out, std::size_t size) = 0;
  // All of `bytes`, or false.
  virtual bool write(std::string_view bytes) = 0;
  // Ends both directions: a read waiting elsewhere returns 0.
  virtual void shutdown() = 0;
};

}  // namespace corvantix::testhost
