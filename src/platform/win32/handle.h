#pragma once
// Owners of Win32 handles: each closes what it holds exactly once.
#include <windows.h>

#include <utility>

namespace corvantix::platform::win32 {

// Closes the handle with `Close`; null and INVALID_HANDLE_VALUE both mean "none".
template <BOOL(WINAPI* Close)(HANDLE)>
class BasicHandle {
 public:
  BasicHandle() = default;
  explicit BasicHandle(HANDLE h) : h_(h) {}
  ~BasicHandle() { reset(); }
  BasicHandle(BasicHandle&& other) noexcept : h_(other.release()) {}
  BasicHandle& operator=(BasicHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  BasicHandle(const BasicHandle&) = delete;
  BasicHandle& operator=(const BasicHandle&) = delete;

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return valid(); }
  HANDLE release() { return std::exchange(h_, nullptr); }
  void reset(HANDLE h = nullptr) {
    if (valid()) Close(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

// A kernel object handle (file, pipe, process, thread, snapshot).
using UniqueHandle = BasicHandle<CloseHandle>;
// A directory search started by FindFirstFileExW.
using FindHandle = BasicHandle<FindClose>;

}  // namespace corvantix::platform::win32
