// Sized threads on Windows: CreateThread reserves the stack size asked for. The usable
// cores are the process affinity mask's.
#include "platform/thread.h"

#include <windows.h>

#include <bit>
#include <cstdint>
#include <thread>
#include <utility>

#include "platform/win32/handle.h"
#include "platform/win32/os_error.h"
#include "platform/win32/wide.h"

namespace corvantix::platform {

struct SizedThread::Native {
  std::function<void()> work;
  std::wstring name;
  win32::BasicHandle<CloseHandle> thread;
};

namespace {

// SetThreadDescription is missing on older systems (and on some Wine versions), so it
// is looked up rather than linked.
void set_thread_name(const std::wstring& name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto fn = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (fn != nullptr) (void)fn(GetCurrentThread(), name.c_str());
}

DWORD WINAPI thread_main(void* arg) {
  auto* native = static_cast<SizedThread::Native*>(arg);
  set_thread_name(native->name);
  native->work();
  return 0;
}

}  // namespace

Result<SizedThread> SizedThread::start(const std::string& name, std::size_t stack_bytes,
                                       std::function<void()> work) {
  NativePtr native(new Native());
  native->work = std::move(work);
  native->name = win32::to_wide(name);
  // The size is the stack's reservation, not only its first commit.
  HANDLE h = CreateThread(nullptr, stack_bytes, thread_main, native.get(),
                          STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == nullptr) return win32::last_os_error();
  native->thread.reset(h);
  return SizedThread(std::move(native));
}

void SizedThread::NativeDelete::operator()(Native* native) const { delete native; }

void SizedThread::join() {
  if (!native_ || !native_->thread) return;
  WaitForSingleObject(native_->thread.get(), INFINITE);
  native_->thread.reset();
}

std::size_t usable_core_count() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0 &&
      process_mask != 0) {
    return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process_mask)));
  }
  // A process spread over several processor groups has no single mask: the machine's.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace corvantix::platform
