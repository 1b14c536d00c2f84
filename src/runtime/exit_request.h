#pragma once
// How a command asks the running shell to end: the shell attaches its exit once its
// loop exists; a request before that, or with nobody attached, is not taken.
#include <functional>
#include <mutex>
#include <utility>

namespace corvantix::runtime {

class ExitRequest {
 public:
  using Exit = std::function<void(int code)>;

  void attach(Exit exit) {
    std::lock_guard lock(mutex_);
    exit_ = std::move(exit);
  }

  // Whether the shell took the request; it ends its loop after the caller's answer.
  bool request(int code) const {
    Exit exit;
    {
      std::lock_guard lock(mutex_);
      exit = exit_;
    }
    if (!exit) return false;
    exit(code);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  Exit exit_;
};

}  // namespace corvantix::runtime
