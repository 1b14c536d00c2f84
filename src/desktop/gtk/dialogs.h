#pragma once
// The file and message dialogs of the framework commands, shown over the window. Each
// returns at once and answers through the reply when the user is done. Paths cross as
// Windows paths: the dialogs map them to host paths and back.
#include <gtk/gtk.h>

#include "desktop/dialog_options.h"
#include "runtime/reply_handle.h"

namespace corvantix::desktop::gtk {

void show_open_dialog(GtkWindow* parent, const desktop::OpenDialogOptions& options,
                      runtime::ReplyHandle reply);
void show_save_dialog(GtkWindow* parent, const desktop::SaveDialogOptions& options,
                      runtime::ReplyHandle reply);
void show_message_dialog(GtkWindow* parent, const desktop::MessageDialogOptions& options,
                         runtime::ReplyHandle reply);

}  // namespace corvantix::desktop::gtk
