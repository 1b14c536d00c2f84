// In-place overwrite stand-in over the host file, mapped like every stand-in path. A file
// without write permission counts as read-only (as the file system stand-in shows it)
// and is refused as Windows refuses one, also for root, who could write it here.
#include "platform/file_overwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/os_error.h"
#include "platform/linux/standin.h"

namespace corvantix::platform {

namespace {

class HostOverwriteHandle final : public OverwriteHandle {
 public:
  HostOverwriteHandle(int fd, const struct stat& st) : fd_(fd), st_(st) {}
  ~HostOverwriteHandle() override { ::close(fd_); }
  HostOverwriteHandle(const HostOverwriteHandle&) = delete;
  HostOverwriteHandle& operator=(const HostOverwriteHandle&) = delete;

  bool is_link() const override { return S_ISLNK(st_.st_mode); }
  bool is_regular() const override { return S_ISREG(st_.st_mode); }
  std::uint64_t link_count() const override { return static_cast<std::uint64_t>(st_.st_nlink); }

  Status rewind() override {
    if (::lseek(fd_, 0, SEEK_SET) < 0) return linux_standin::last_os_error();
    return Status::success();
  }

  Result<std::size_t> write(std::string_view data) override {
    for (;;) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return linux_standin::last_os_error();
    }
  }

  Status flush() override {
    if (::fsync(fd_) != 0) return linux_standin::last_os_error();
    return Status::success();
  }

 private:
  int fd_;
  struct stat st_;
};

class HostFileOverwriter final : public FileOverwriter {
 public:
  explicit HostFileOverwriter(std::string root) : root_(std::move(root)) {}

  Result<std::unique_ptr<OverwriteHandle>> open(const std::string& path) const override {
    if (path.find('\0') != std::string::npos) return linux_standin::os_error(EINVAL);
    const std::string host = linux_standin::to_host(root_, path);
    // O_NOFOLLOW: a link at the end is refused by the system rather than followed;
    // O_NONBLOCK: a pipe without a reader does not hold the open.
    const int fd = ::open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return linux_standin::last_os_error();
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int e = errno;
      ::close(fd);
      return linux_standin::os_error(e);
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      ::close(fd);
      return linux_standin::os_error(EACCES);
    }
    return std::unique_ptr<OverwriteHandle>(std::make_unique<HostOverwriteHandle>(fd, st));
  }

 private:
  std::string root_;
};

}  // namespace

std::unique_ptr<FileOverwriter> make_system_file_overwriter() {
  return std::make_unique<HostFileOverwriter>(linux_standin::default_root());
}

}  // namespace corvantix::platform
