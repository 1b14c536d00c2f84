#pragma once
// A TCP listener on 127.0.0.1 for the test host (Linux only): the port is whatever the
// system hands out, each accepted socket is a byte stream.
#include <cstdint>
#include <memory>

#include "core/result.h"
#include "platform/byte_stream.h"

namespace corvantix::platform::linux_standin {

class LoopbackListener {
 public:
  // Bound to 127.0.0.1 on a free port and listening.
  static Result<std::unique_ptr<LoopbackListener>> open();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }

  // Waits for the next connection; an error when accepting failed.
  Result<std::unique_ptr<ByteStream>> accept();

 private:
  LoopbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_;
  std::uint16_t port_;
};

}  // namespace corvantix::platform::linux_standin
