// What both systems' sized threads share: moving one joins the thread it replaces, and
// the last owner joins on destruction. Starting and joining are the system's own
// (linux/thread.cpp, win32/thread.cpp).
#include "platform/thread.h"

#include <utility>

namespace corvantix::platform {

SizedThread::SizedThread(NativePtr native) : native_(std::move(native)) {}
SizedThread::SizedThread(SizedThread&& other) noexcept = default;

SizedThread& SizedThread::operator=(SizedThread&& other) noexcept {
  if (this != &other) {
    join();
    native_ = std::move(other.native_);
  }
  return *this;
}

SizedThread::~SizedThread() { join(); }

}  // namespace corvantix::platform
