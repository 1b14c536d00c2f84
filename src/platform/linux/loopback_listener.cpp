/*
 * Accepts TCP connections on the loopback address and hands each one out as a blocking byte
 * stream. open() makes the listening socket and learns its port, then accept() waits and wraps
 * each new socket in a stream that owns it. Listener and streams close their own descriptors when
 * destroyed, so a stream may outlive the listener.
 */
#include "platform/linux/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/os_error.h"

namespace corvantix::platform::linux_standin {

namespace {

class SocketConnection final : public ByteStream {
 public:
  explicit SocketConnection(int fd) : fd_(fd) {}
  ~SocketConnection() override { ::close(fd_); }
  SocketConnection(const SocketConnection&) = delete;
  SocketConnection& operator=(const SocketConnection&) = delete;

  std::size_t read(char* out, std::size_t size) override {
    while (true) {
      const ssize_t n = ::recv(fd_, out, size, 0);
      if (n >= 0) return static_cast<std::size_t>(n);
      // A failed read looks like the end of the stream: both return 0.
      if (errno != EINTR) return 0;
    }
  }

  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      // No SIGPIPE for a page that went away: the write just fails.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // send may take just part of the bytes; the loop goes on with the rest.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Ends both directions but keeps the descriptor open until the destructor, so its number can't
  // be reused meanwhile.
  void shutdown() override { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<LoopbackListener>> LoopbackListener::open() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return last_os_error();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname below writes the chosen port back into address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Taken before close, which may overwrite errno.
    Error error = last_os_error();
    ::close(fd);
    return error;
  }
  return std::unique_ptr<LoopbackListener>(new LoopbackListener(fd, ntohs(address.sin_port)));
}

LoopbackListener::~LoopbackListener() { ::close(fd_); }

Result<std::unique_ptr<ByteStream>> LoopbackListener::accept() {
  while (true) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return std::unique_ptr<ByteStream>(new SocketConnection(fd));
    // ECONNABORTED concerns one client that left early, so waiting goes on.
    if (errno != EINTR && errno != ECONNABORTED) return last_os_error();
  }
}

}  // namespace corvantix::platform::linux_standin
