#pragma once
// A FIFO for tests of code that must never open one for reading: opening it waits for a
// writer without end. Should anything still wait on it after a generous while, the guard
// opens and closes the writing end again and again, so that the reader gets an end of
// file and the test ends (and fails on `released()`) instead of hanging.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvantix::testing {

class FifoGuard {
 public:
  explicit FifoGuard(std::vector<std::filesystem::path> fifos) : fifos_(std::move(fifos)) {
    for (const auto& f : fifos_) {
      std::filesystem::create_directories(f.parent_path());
      made_ = made_ && ::mkfifo(f.c_str(), 0600) == 0;
    }
    thread_ = std::thread([this] { guard(); });
  }
  ~FifoGuard() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;

  bool made() const { return made_; }
  // Whether something was still waiting on a FIFO and had to be let go.
  bool released() const {
    std::lock_guard lock(mutex_);
    return released_;
  }

 private:
  void guard() {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) return;
    released_ = true;
    while (!done_) {
      for (const auto& f : fifos_) {
        // Succeeds only while a reader waits; closing at once gives it an end of file.
        const int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
      wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
    }
  }

  std::vector<std::filesystem::path> fifos_;
  bool made_ = true;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool released_ = false;
  std::thread thread_;
};

}  // namespace corvantix::testing
