// Recycle Bin port over the shell's file operation (IFileOperation). Each move runs on a
// thread of its own in a single-threaded COM apartment, so callers on threads already in
// a multi-threaded apartment (the blocking pool) can recycle too.
#include "platform/recycle_bin.h"

#include <windows.h>
// windows.h first: the COM and shell headers build on its types.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

#include "platform/thread.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/os_error.h"
#include "platform/win32/wide.h"

namespace corvantix::platform {

namespace {

// FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI |
// FOF_WANTNUKEWARNING: no windows, to the Recycle Bin, and a question to the user rather
// than a silent destruction when an item cannot go there.
constexpr DWORD kOperationFlags = 0x4654;

std::string hresult_text(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  const std::string message = win32::system_message(static_cast<DWORD>(hr));
  if (message.empty()) return std::string("HRESULT ") + code;
  return message + " (HRESULT " + code + ")";
}

Error shell_error(const char* call, HRESULT hr) {
  return make_error(std::string(call) + " failed: " + hresult_text(hr));
}

using win32::ComPtr;

Status recycle_on_this_thread(const std::string& path) {
  win32::ComApartment apartment;
  if (FAILED(apartment.result())) return shell_error("CoInitializeEx", apartment.result());
  // Declared after the apartment, so they are released while it is still entered.
  ComPtr<IFileOperation> operation;
  HRESULT hr = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                operation.put_void());
  if (FAILED(hr)) return shell_error("CoCreateInstance FileOperation", hr);
  if (hr = operation->SetOperationFlags(kOperationFlags); FAILED(hr)) {
    return shell_error("SetOperationFlags", hr);
  }
  std::string_view parsing = path;
  if (parsing.rfind("\\\\?\\", 0) == 0) parsing.remove_prefix(4);
  ComPtr<IShellItem> item;
  hr = SHCreateItemFromParsingName(win32::to_wide(parsing).c_str(), nullptr, IID_IShellItem,
                                   item.put_void());
  if (FAILED(hr)) return shell_error("SHCreateItemFromParsingName", hr);
  if (hr = operation->DeleteItem(item.get(), nullptr); FAILED(hr)) {
    return shell_error("DeleteItem", hr);
  }
  if (hr = operation->PerformOperations(); FAILED(hr)) return shell_error("PerformOperations", hr);
  BOOL aborted = FALSE;
  if (hr = operation->GetAnyOperationsAborted(&aborted); FAILED(hr)) {
    return shell_error("GetAnyOperationsAborted", hr);
  }
  if (aborted) return make_error("the shell aborted the move of " + path + " to the Recycle Bin");
  return Status::success();
}

class ShellRecycleBin final : public RecycleBin {
 public:
  Status recycle(const std::string& path) const override {
    Status outcome = make_error("the Recycle Bin thread did not run");
    auto worker = SizedThread::start("recycle-bin", 1u << 20,
                                     [&] { outcome = recycle_on_this_thread(path); });
    if (!worker) return make_error("cannot start the Recycle Bin thread: " + worker.error());
    worker->join();
    return outcome;
  }
};

}  // namespace

std::unique_ptr<RecycleBin> make_recycle_bin(const Context&) {
  return std::make_unique<ShellRecycleBin>();
}

}  // namespace corvantix::platform
