/*
 * Runs the Windows file and message dialogs and turns each outcome into one reply. The file
 * dialogs create the COM object, set flags, let prepare fill in title, types and start location,
 * and then call shown, which blocks until the user is done. A failure on the way rejects the reply
 * and returns early; cancelling resolves it with null. Chosen items become quoted path text
 * through item_path.
 */
#include "desktop/webview2/dialogs.h"

#include <shobjidl.h>

#include <string>
#include <vector>

#include "desktop/dialog_mapping.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"
#include "wire/writer.h"

namespace corvantix::desktop::webview2 {

// The Win32 helpers of the ports: wide strings, system errors, COM pointers.
using namespace platform::win32;

namespace {

constexpr const wchar_t* kDefaultTitle = L"Corvantix";

bool names_folder(const std::optional<std::string>& path) {
  if (!path || path->empty()) return false;
  const DWORD attributes = GetFileAttributesW(to_wide(*path).c_str());
  // The invalid value has all bits set, so without the first test a missing path would pass as a
  // folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The wide texts the filter specs point into live as long as this.
struct FileTypes {
  // Label and patterns alternate: two filters give four texts, with specs built from the pairs 0,
  // 1 and 2, 3.
  std::vector<std::wstring> texts;
  std::vector<COMDLG_FILTERSPEC> specs;

  explicit FileTypes(const std::vector<desktop::DialogFilter>& filters) {
    const std::vector<desktop::FileTypeSpec> mapped = desktop::file_type_specs(filters);
    texts.reserve(mapped.size() * 2);
    for (const desktop::FileTypeSpec& spec : mapped) {
      texts.push_back(to_wide(spec.label));
      texts.push_back(to_wide(spec.patterns));
    }
    // Runs only after all texts are stored, since a growing vector would move the strings and
    // leave the specs with dangling pointers.
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
      specs.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    }
  }
};

// Title, file types and start location, common to both dialogs.
HRESULT prepare(IFileDialog* dialog, const std::optional<std::string>& title,
                const std::vector<desktop::DialogFilter>& filters,
                const std::optional<std::string>& default_path, bool with_types) {
  if (title) dialog->SetTitle(to_wide(*title).c_str());
  if (with_types) {
    const FileTypes types(filters);
    if (!types.specs.empty()) {
      HRESULT hr = dialog->SetFileTypes(static_cast<UINT>(types.specs.size()), types.specs.data());
      if (FAILED(hr)) return hr;
      // The index counts from one, so this preselects the first filter.
      dialog->SetFileTypeIndex(1);
    }
  }
  const desktop::DialogStart start =
      desktop::dialog_start(default_path, names_folder(default_path));
  if (!start.folder.empty()) {
    ComPtr<IShellItem> folder;
    // A folder that does not exist is no reason to fail: the dialog starts elsewhere.
    if (SUCCEEDED(SHCreateItemFromParsingName(to_wide(start.folder).c_str(), nullptr,
                                              IID_IShellItem, folder.put_void()))) {
      dialog->SetFolder(folder.get());
    }
  }
  if (!start.file_name.empty()) dialog->SetFileName(to_wide(start.file_name).c_str());
  return S_OK;
}

// Gives no value when the item has no file system path. The shell allocates the text, so it is
// copied and then freed with CoTaskMemFree.
std::optional<std::string> item_path(IShellItem* item) {
  wchar_t* path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) {
    return std::nullopt;
  }
  std::string text = from_wide(path);
  CoTaskMemFree(path);
  return text;
}

void fail(runtime::ReplyHandle& reply, const char* what, HRESULT hr) {
  reply.reject(std::string(what) + " failed: " + hresult_text(hr));
}

// Show, then: cancelled answers null, any other failure its text.
bool shown(IFileDialog* dialog, HWND owner, runtime::ReplyHandle& reply, const char* what) {
  const HRESULT hr = dialog->Show(owner);
  // Cancelling also arrives as a failure code, so it has to be tested before FAILED.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    reply.resolve("null");
    return false;
  }
  if (FAILED(hr)) {
    fail(reply, what, hr);
    return false;
  }
  return true;
}

}  // namespace

void run_open_dialog(HWND owner, const desktop::OpenDialogOptions& options,
                     runtime::ReplyHandle reply) {
  const char* what = "the open dialog";
  ComPtr<IFileOpenDialog> dialog;
  HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, dialog.put_void());
  if (FAILED(hr)) return fail(reply, what, hr);
  FILEOPENDIALOGOPTIONS flags = 0;
  dialog->GetOptions(&flags);
  // Added to the dialog's default flags. FOS_FORCEFILESYSTEM limits the choice to items that have
  // a path, and FOS_NOCHANGEDIR keeps browsing from changing the working directory of the process.
  flags |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST;
  if (options.directory) {
    flags |= FOS_PICKFOLDERS;
  } else {
    flags |= FOS_FILEMUSTEXIST;
  }
  if (options.multiple) flags |= FOS_ALLOWMULTISELECT;
  dialog->SetOptions(flags);
  // A caller's title is set in prepare instead, which leaves this default alone when there is
  // none.
  if (!options.title) dialog->SetTitle(options.directory ? L"Select Folder" : L"Open");
  hr = prepare(dialog.get(), options.title, options.filters, options.default_path,
               !options.directory);
  if (FAILED(hr)) return fail(reply, what, hr);
  if (!shown(dialog.get(), owner, reply, what)) return;

  if (!options.multiple) {
    ComPtr<IShellItem> item;
    hr = dialog->GetResult(item.put());
    if (FAILED(hr)) return fail(reply, what, hr);
    std::optional<std::string> path = item_path(item.get());
    reply.resolve(path ? wire::quote(*path) : "null");
    return;
  }
  ComPtr<IShellItemArray> items;
  hr = dialog->GetResults(items.put());
  if (FAILED(hr)) return fail(reply, what, hr);
  DWORD count = 0;
  items->GetCount(&count);
  std::string list(1, '[');
  bool first = true;
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IShellItem> item;
    // An item that cannot be read is left out and the rest still answer, so the list can be
    // shorter than the selection, even "[]".
    if (FAILED(items->GetItemAt(i, item.put()))) continue;
    std::optional<std::string> path = item_path(item.get());
    if (!path) continue;
    // The comma depends on what was added, not on the index: if item 0 is skipped, item 1 still
    // starts the list without a comma.
    if (!first) list.push_back(',');
    first = false;
    list += wire::quote(*path);
  }
  list.push_back(']');
  reply.resolve(std::move(list));
}

void run_save_dialog(HWND owner, const desktop::SaveDialogOptions& options,
                     runtime::ReplyHandle reply) {
  const char* what = "the save dialog";
  ComPtr<IFileSaveDialog> dialog;
  HRESULT hr = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileSaveDialog, dialog.put_void());
  if (FAILED(hr)) return fail(reply, what, hr);
  FILEOPENDIALOGOPTIONS flags = 0;
  dialog->GetOptions(&flags);
  // FOS_OVERWRITEPROMPT makes the dialog itself ask before an existing file is chosen; nothing is
  // written here.
  dialog->SetOptions(flags | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_OVERWRITEPROMPT);
  const std::string extension = desktop::default_extension(options.filters);
  // Appended by the dialog when the user types a name without an extension.
  if (!extension.empty()) dialog->SetDefaultExtension(to_wide(extension).c_str());
  hr = prepare(dialog.get(), options.title, options.filters, options.default_path, true);
  if (FAILED(hr)) return fail(reply, what, hr);
  if (!shown(dialog.get(), owner, reply, what)) return;
  ComPtr<IShellItem> item;
  hr = dialog->GetResult(item.put());
  if (FAILED(hr)) return fail(reply, what, hr);
  std::optional<std::string> path = item_path(item.get());
  reply.resolve(path ? wire::quote(*path) : "null");
}

void run_message_dialog(HWND owner, const desktop::MessageDialogOptions& options,
                        runtime::ReplyHandle reply) {
  // Stays in force for any kind other than warning and error.
  UINT icon = MB_ICONINFORMATION;
  if (options.kind == desktop::MessageLevel::warning) icon = MB_ICONWARNING;
  if (options.kind == desktop::MessageLevel::error) icon = MB_ICONERROR;
  const std::wstring title = options.title ? to_wide(*options.title) : std::wstring(kDefaultTitle);
  // Blocks until dismissed. The result is not read, since OK is the only button, and the reply is
  // null in any case.
  MessageBoxW(owner, to_wide(options.message).c_str(), title.c_str(), MB_OK | icon);
  reply.resolve("null");
}

}  // namespace corvantix::desktop::webview2
