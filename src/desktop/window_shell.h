#pragma once
// What the framework commands ask of the window. The window implements it on its own
// thread (the GTK main thread), which is also where the commands arrive.
#include <string>

#include "core/result.h"
#include "desktop/dialog_options.h"
#include "runtime/reply_handle.h"

namespace corvantix::desktop {

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  virtual void minimize() = 0;
  // Maximises a window that is not maximised, restores one that is.
  virtual void toggle_maximize() = 0;
  virtual void close() = 0;
  // Lets the user move the window with the pointer, as a drag on a title bar would.
  virtual void start_dragging() = 0;
  virtual bool is_maximized() = 0;
  virtual void set_decorations(bool on) = 0;

  // The dialogs answer through `reply` once the user is done: open with the chosen
  // path (a list of paths when `multiple`), save with the path, message with null;
  // open and save answer null when the user cancels.
  virtual void open_dialog(const OpenDialogOptions& options, runtime::ReplyHandle reply) = 0;
  virtual void save_dialog(const SaveDialogOptions& options, runtime::ReplyHandle reply) = 0;
  virtual void message_dialog(const MessageDialogOptions& options, runtime::ReplyHandle reply) = 0;

  // Hands the address to the system's default handler. Only called with addresses
  // inside the opener's scope.
  virtual Status open_url(const std::string& url) = 0;

  // The page has drawn its first complete screen; what waits for the window to show
  // something (a screenshot of a start) learns it here.
  virtual void page_drawn() = 0;
};

}  // namespace corvantix::desktop
