/*
 * Binds the WebView2 loader DLL at run time and calls it through two function pointers. load()
 * resolves both entry points before it builds an object, so a loader it returns can be called
 * without further checks. The object owns the module and unloads the DLL when destroyed, so it has
 * to outlive the calls made through it.
 */
#include "desktop/webview2/webview2_loader.h"

#include <utility>

#include "platform/win32/com_ptr.h"
#include "platform/win32/os_error.h"
#include "platform/win32/wide.h"

namespace corvantix::desktop::webview2 {

// The Win32 helpers of the ports: wide strings, system errors, COM pointers.
using namespace platform::win32;

// A result as long as the buffer means the path was cut off, so the buffer doubles, from 260 to
// 520 characters and on, until the path fits. C:\Apps\a.exe gives C:\Apps; a failed call gives the
// current folder.
std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L".";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

Result<WebView2Loader> WebView2Loader::load(const std::wstring& folder) {
  const std::wstring path = folder + L"\\" + kWebView2LoaderName;
  // A whole path: the loader is never taken from the search path.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    // Read before the message is built, because calls made while building it may overwrite the
    // thread's last error.
    const DWORD error = GetLastError();
    return make_error("the WebView2 loader cannot be loaded: " + from_wide(path) + ": " +
                      os_error_text(error));
  }
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  auto version = reinterpret_cast<GetVersion>(reinterpret_cast<void*>(
      GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  if (create == nullptr || version == nullptr) {
    FreeLibrary(module);
    return make_error("the WebView2 loader cannot be loaded: " + from_wide(path) +
                      ": it lacks the WebView2 entry points");
  }
  return WebView2Loader(module, create, version);
}

// Leaves the source with a null module, so its destructor does not unload the DLL under the new
// owner.
WebView2Loader::WebView2Loader(WebView2Loader&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)),
      create_(other.create_),
      version_(other.version_) {}

WebView2Loader::~WebView2Loader() {
  if (module_ != nullptr) FreeLibrary(module_);
}

Result<std::string> WebView2Loader::runtime_version() const {
  LPWSTR version = nullptr;
  const HRESULT hr = version_(nullptr, &version);
  std::string text;
  if (version != nullptr) {
    text = from_wide(version);
    CoTaskMemFree(version);
  }
  // Older loaders answer S_OK and no version when nothing is installed.
  if (FAILED(hr) || text.empty()) {
    // S_OK would read as success in the message, so an empty answer is reported as file not found.
    const HRESULT reason = FAILED(hr) ? hr : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return make_error("the Microsoft Edge WebView2 Runtime is not installed: " +
                      hresult_text(reason));
  }
  return text;
}

HRESULT WebView2Loader::create_environment(
    const std::wstring& user_data_folder,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const {
  // An empty folder becomes null, which leaves the choice of profile folder to WebView2.
  return create_(nullptr, user_data_folder.empty() ? nullptr : user_data_folder.c_str(), nullptr,
                 done);
}

}  // namespace corvantix::desktop::webview2
