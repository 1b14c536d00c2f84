/*
 * Shows GTK's file choosers and message boxes without waiting for the user, and settles the page's
 * reply when the response arrives. The open and save functions fill a PendingChooser, set up its
 * chooser and pass it to run_chooser, whose response handler calls answer and then frees both.
 * Paths change form at this border: in from Windows form through host_path, out again through
 * quoted_windows_path. The message dialog carries its reply as object data instead, so the reply
 * lives as long as the widget.
 */
#include "desktop/gtk/dialogs.h"

#include <string>
#include <utility>
#include <vector>

#include "core/winpath.h"
#include "desktop/gtk/gobject_ptr.h"
#include "platform/linux/standin.h"
#include "wire/writer.h"

namespace corvantix::desktop::gtk {

namespace {

// A file chooser waiting for the user; freed when it answers.
struct PendingChooser {
  // An owned reference: a native chooser is not a floating widget, so the response handler has to
  // drop it.
  GtkFileChooserNative* chooser = nullptr;
  // Decides the form of the answer: a JSON array when set, even for a single file, else one
  // string.
  bool multiple = false;
  runtime::ReplyHandle reply;
};

std::string host_path(const std::string& windows_path) {
  return platform::linux_standin::to_host(platform::linux_standin::default_root(), windows_path);
}

std::string quoted_windows_path(const char* host) {
  return wire::quote(platform::linux_standin::from_host(platform::linux_standin::default_root(), host));
}

void add_filters(GtkFileChooser* chooser, const std::vector<desktop::DialogFilter>& filters) {
  for (const desktop::DialogFilter& filter : filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      // "json" becomes "*.json", while "*" stays alone, because the pattern "*.*" would miss names
      // without a dot.
      const std::string pattern = extension == "*" ? "*" : "*." + extension;
      gtk_file_filter_add_pattern(f, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, f);  // takes the floating reference
  }
}

// Each response other than accept, such as cancel, answers null. So does an accepted single choice
// for which GTK has no local file name.
void answer(PendingChooser* pending, gint response) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser);
  std::string result = "null";
  if (response == GTK_RESPONSE_ACCEPT) {
    if (pending->multiple) {
      // The list and the names in it belong to the caller, hence the full free after the loop.
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      std::string list(1, '[');
      for (GSList* n = names; n != nullptr; n = n->next) {
        if (n != names) list.push_back(',');
        list += quoted_windows_path(static_cast<const char*>(n->data));
      }
      list.push_back(']');
      result = std::move(list);
      g_slist_free_full(names, g_free);
    } else if (GCharPtr name{gtk_file_chooser_get_filename(chooser)}) {
      result = quoted_windows_path(name.get());
    }
  }
  pending->reply.resolve(std::move(result));
}

// Takes over `pending`: the handler deletes it on the response, so callers must not use it after
// this call. The signal is connected before the dialog is shown, so no response can be missed.
void run_chooser(PendingChooser* pending) {
  // The plus turns the lambda into a plain function pointer, which the G_CALLBACK cast needs.
  g_signal_connect(pending->chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog*, gint response, gpointer data) {
                     auto* p = static_cast<PendingChooser*>(data);
                     // The order matters: answer still asks the chooser for its file names, and
                     // the chooser pointer is read from `p` before `p` is deleted.
                     answer(p, response);
                     g_object_unref(p->chooser);
                     delete p;
                   }),
                   pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->chooser));
}

// The result may point into `title`, so it is good only while the options live.
const char* title_or(const std::optional<std::string>& title, const char* fallback) {
  return title ? title->c_str() : fallback;
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const desktop::OpenDialogOptions& options,
                      runtime::ReplyHandle reply) {
  const GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  auto* pending =
      new PendingChooser{gtk_file_chooser_native_new(title_or(options.title, "Open"), parent,
                                                     action, "_Open", "_Cancel"),
                         options.multiple, std::move(reply)};
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  // Type filters choose among files, so a folder chooser gets none.
  if (!options.directory) add_filters(chooser, options.filters);
  if (options.default_path && !options.default_path->empty()) {
    // A folder to start in, or a file to start on.
    const std::string path = host_path(*options.default_path);
    // The disk decides, not the spelling: a path that does not exist counts as a file.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, path.c_str());
    }
  }
  run_chooser(pending);
}

void show_save_dialog(GtkWindow* parent, const desktop::SaveDialogOptions& options,
                      runtime::ReplyHandle reply) {
  auto* pending = new PendingChooser{
      gtk_file_chooser_native_new(title_or(options.title, "Save"), parent,
                                  GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"),
      false, std::move(reply)};
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser);
  // GTK asks about replacing an existing file before it reports the choice, so an accepted
  // response comes after that question.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options.filters);
  if (options.default_path && !options.default_path->empty()) {
    // A bare file name suggests the name; a whole path also the folder.
    const std::string& wanted = *options.default_path;
    const std::string folder = winpath::parent(wanted);
    if (!folder.empty()) {
      const std::string host_folder = host_path(folder);
      gtk_file_chooser_set_current_folder(chooser, host_folder.c_str());
    }
    // This sets only the text of the name field, so the file need not exist yet, unlike with
    // gtk_file_chooser_set_filename.
    gtk_file_chooser_set_current_name(chooser, winpath::file_name(wanted).c_str());
  }
  run_chooser(pending);
}

void show_message_dialog(GtkWindow* parent, const desktop::MessageDialogOptions& options,
                         runtime::ReplyHandle reply) {
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (options.kind == desktop::MessageLevel::warning) type = GTK_MESSAGE_WARNING;
  if (options.kind == desktop::MessageLevel::error) type = GTK_MESSAGE_ERROR;
  // The message goes in through "%s", so a percent sign in it is shown as text and not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_OK, "%s", options.message.c_str());
  if (options.title) gtk_window_set_title(GTK_WINDOW(dialog), options.title->c_str());
  // The dialog owns the reply: a dialog that goes with its window unanswered answers
  // as a dropped reply.
  g_object_set_data_full(G_OBJECT(dialog), "corvantix-reply",
                         new runtime::ReplyHandle(std::move(reply)),
                         [](gpointer data) { delete static_cast<runtime::ReplyHandle*>(data); });
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer) {
                     auto* r = static_cast<runtime::ReplyHandle*>(
                         g_object_get_data(G_OBJECT(d), "corvantix-reply"));
                     // Resolved before the destroy, which releases the object's data and the reply
                     // with it. The response code is ignored: closing the box answers null just as
                     // OK does.
                     r->resolve("null");
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   nullptr);
  gtk_widget_show(dialog);
}

}  // namespace corvantix::desktop::gtk
