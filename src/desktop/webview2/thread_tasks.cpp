/*
 * Runs queued closures on the thread that called create(). post() appends under the mutex and
 * posts a wake-up unless one is already pending; proc() receives it on the window's thread and
 * run_waiting() empties the queue. The mutex guards the queue, the wake flag and the window
 * handle. The window finds its object through GWLP_USERDATA, set in create() and cleared by the
 * destructor.
 */
#include "desktop/webview2/thread_tasks.h"

#include <utility>

#include "platform/win32/os_error.h"

namespace corvantix::desktop::webview2 {

// The Win32 helpers of the ports: wide strings, system errors, COM pointers.
using namespace platform::win32;

namespace {

constexpr const wchar_t* kClassName = L"CorvantixThreadTasks";
constexpr UINT kRunTasks = WM_APP + 1;

bool register_tasks_class(WNDPROC proc) {
  // Initialised once per process, so a failed first registration stays the answer for later calls
  // too.
  static const bool registered = [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

}  // namespace

Result<std::unique_ptr<ThreadTasks>> ThreadTasks::create() {
  if (!register_tasks_class(&ThreadTasks::proc)) return last_os_error();
  std::unique_ptr<ThreadTasks> tasks(new ThreadTasks());
  HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return last_os_error();
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tasks.get()));
  tasks->window_ = window;
  return tasks;
}

ThreadTasks::~ThreadTasks() {
  // Declared outside the locked block so that the tasks are destroyed after the mutex is released:
  // a captured object whose destructor calls post() would otherwise lock it twice on one thread.
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(waiting_);
    if (window_ != nullptr) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
      window_ = nullptr;
    }
  }
}

bool ThreadTasks::post(Task task) {
  std::lock_guard lock(mutex_);
  if (window_ == nullptr) return false;
  waiting_.push_back(std::move(task));
  // One wake-up serves everything waiting when it runs.
  if (!wake_posted_) {
    if (!PostMessageW(window_, kRunTasks, 0, 0)) {
      // Taken back so that false means "not queued"; the flag stays false and the next post tries
      // again.
      waiting_.pop_back();
      return false;
    }
    wake_posted_ = true;
  }
  return true;
}

void ThreadTasks::run_waiting() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(mutex_);
    // Cleared in the same lock as the swap, so a task posted from here on, even by a running task,
    // sends its own wake-up. Three posts before the dispatch give one message and one batch of
    // three.
    wake_posted_ = false;
    batch.swap(waiting_);
  }
  // Run without the lock, because a task may call post() itself.
  for (Task& task : batch) task();
}

LRESULT CALLBACK ThreadTasks::proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTasks) {
    auto* tasks = reinterpret_cast<ThreadTasks*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (tasks != nullptr) tasks->run_waiting();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace corvantix::desktop::webview2
