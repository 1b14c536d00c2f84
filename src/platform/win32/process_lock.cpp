// Cross-process lock port: one named mutex per guarded file, in the session's
// namespace, named after a hash of the path folded as the file system folds it
// (ASCII case, "/" for "\"), since a mutex name cannot hold "\" and is limited in
// length. A mutex abandoned by a process that died is simply taken over: every store
// it guards is replaced by a rename, so the file is whole either way.
#include "platform/process_lock.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "core/text.h"
#include "platform/win32/handle.h"
#include "platform/win32/os_error.h"
#include "platform/win32/wide.h"

namespace corvantix::platform {

namespace {

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::wstring mutex_name(const std::string& path) {
  std::string folded = ascii_lower(path);
  for (char& c : folded) {
    if (c == '/') c = '\\';
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(folded)));
  return win32::to_wide(std::string("Local\\corvantix-file-lock-") + hex);
}

class MutexHeld final : public HeldProcessLock {
 public:
  explicit MutexHeld(win32::UniqueHandle mutex) : mutex_(std::move(mutex)) {}
  ~MutexHeld() override { ReleaseMutex(mutex_.get()); }
  MutexHeld(const MutexHeld&) = delete;
  MutexHeld& operator=(const MutexHeld&) = delete;

 private:
  win32::UniqueHandle mutex_;
};

class MutexLocks final : public ProcessLocks {
 public:
  Result<std::unique_ptr<HeldProcessLock>> acquire(const std::string& guarded_path) const override {
    win32::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, mutex_name(guarded_path).c_str()));
    if (!mutex) return win32::last_os_error();
    const DWORD waited = WaitForSingleObject(mutex.get(), INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return win32::last_os_error();
    return std::unique_ptr<HeldProcessLock>(std::make_unique<MutexHeld>(std::move(mutex)));
  }
};

}  // namespace

std::unique_ptr<ProcessLocks> make_system_process_locks() { return std::make_unique<MutexLocks>(); }

// The mutexes are named after the paths alone: every context sees the same ones.
std::unique_ptr<ProcessLocks> make_process_locks(const Context&) {
  return make_system_process_locks();
}

}  // namespace corvantix::platform
