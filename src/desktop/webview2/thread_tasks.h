#pragma once
// Work handed to the window thread: a hidden message-only window of that thread runs
// each posted task when its message is dispatched, in the order posted. Modal loops
// (dialogs, a window being moved) dispatch it too, so nothing waits for them to end.
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/result.h"

namespace corvantix::desktop::webview2 {

class ThreadTasks {
 public:
  using Task = std::function<void()>;

  // On the window thread, which must dispatch its messages for the tasks to run.
  static Result<std::unique_ptr<ThreadTasks>> create();
  // Tasks still waiting are dropped unrun (what they hold is released).
  ~ThreadTasks();
  ThreadTasks(const ThreadTasks&) = delete;
  ThreadTasks& operator=(const ThreadTasks&) = delete;

  // From any thread. False once the window is gone; the task is then dropped.
  bool post(Task task);

 private:
  ThreadTasks() = default;
  void run_waiting();
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::mutex mutex_;
  std::deque<Task> waiting_;
  bool wake_posted_ = false;
  HWND window_ = nullptr;
};

}  // namespace corvantix::desktop::webview2
