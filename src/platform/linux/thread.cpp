// Sized threads on Linux: pthread attributes carry the stack size. The usable cores are
// the affinity mask's.
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>

#include <thread>
#include <utility>

#include "platform/linux/os_error.h"

namespace corvantix::platform {

// Lives on the heap so that the address given to the new thread stays the same when the owning
// pointer moves.
struct SizedThread::Native {
  std::function<void()> work;
  std::string name;
  pthread_t thread{};
  bool joinable = false;
};

namespace {

void* thread_main(void* arg) {
  auto* native = static_cast<SizedThread::Native*>(arg);
  // Linux keeps at most 15 bytes of a thread's name.
  (void)pthread_setname_np(pthread_self(), native->name.substr(0, 15).c_str());
  native->work();
  return nullptr;
}

class ThreadAttributes {
 public:
  ThreadAttributes() { ok_ = pthread_attr_init(&attr_) == 0; }
  // Destroys the attributes only if their initialisation succeeded.
  ~ThreadAttributes() {
    if (ok_) pthread_attr_destroy(&attr_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  bool ok() const { return ok_; }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_;
  bool ok_ = false;
};

}  // namespace

Result<SizedThread> SizedThread::start(const std::string& name, std::size_t stack_bytes,
                                       std::function<void()> work) {
  NativePtr native(new Native());
  native->work = std::move(work);
  native->name = name;
  ThreadAttributes attr;
  if (!attr.ok()) return linux_standin::os_error(ENOMEM);
  // The pthread calls return their error code instead of setting errno, so rc is passed on. A size
  // below the system's minimum fails here, before any thread exists.
  if (int rc = pthread_attr_setstacksize(attr.get(), stack_bytes); rc != 0) {
    return linux_standin::os_error(rc);
  }
  // The thread borrows this pointer while the handle keeps ownership, so work and name must be
  // filled in before this call, and Native must outlive the thread's use of it.
  if (int rc = pthread_create(&native->thread, attr.get(), thread_main, native.get()); rc != 0) {
    return linux_standin::os_error(rc);
  }
  native->joinable = true;
  return SizedThread(std::move(native));
}

void SizedThread::NativeDelete::operator()(Native* native) const { delete native; }

// Does nothing on an empty handle or a second call, because joining the same pthread twice is
// undefined.
void SizedThread::join() {
  if (!native_ || !native_->joinable) return;
  pthread_join(native_->thread, nullptr);
  native_->joinable = false;
}

std::size_t usable_core_count() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Pid 0 asks about the calling thread: one confined to 2 of 8 cores gets 2.
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  // A mask wider than cpu_set_t (more than 1024 cores) or no answer: the machine's.
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when it cannot tell, so the result is at least 1.
  return cores == 0 ? 1 : cores;
}

}  // namespace corvantix::platform
