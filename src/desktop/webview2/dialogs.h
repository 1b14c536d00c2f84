#pragma once
// The file and message dialogs of the framework commands, modal over the window. Each
// runs to its end on the window thread and then answers through the reply. Paths cross
// as the Windows paths they are.
#include <windows.h>

#include "desktop/dialog_options.h"
#include "runtime/reply_handle.h"

namespace corvantix::desktop::webview2 {

// IFileOpenDialog: the chosen path, a list of paths with `multiple`, null when cancelled.
void run_open_dialog(HWND owner, const desktop::OpenDialogOptions& options,
                     runtime::ReplyHandle reply);
// IFileSaveDialog (asks before replacing a file): the path, null when cancelled.
void run_save_dialog(HWND owner, const desktop::SaveDialogOptions& options,
                     runtime::ReplyHandle reply);
// MessageBoxW with one OK button and the kind's icon: null once dismissed.
void run_message_dialog(HWND owner, const desktop::MessageDialogOptions& options,
                        runtime::ReplyHandle reply);

}  // namespace corvantix::desktop::webview2
