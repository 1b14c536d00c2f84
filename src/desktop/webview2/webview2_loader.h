#pragma once
// Microsoft's WebView2 loader, WebView2Loader.dll, loaded at run time from the
// program's own folder (never searched for elsewhere), and the runtime it finds.
#include <windows.h>

#include <string>

#include "core/result.h"
#include "desktop/webview2/webview2_sdk.h"

namespace corvantix::desktop::webview2 {

inline constexpr const wchar_t* kWebView2LoaderName = L"WebView2Loader.dll";

class WebView2Loader {
 public:
  // Loads `folder`\WebView2Loader.dll. The error names the file and what went wrong:
  // "the WebView2 loader cannot be loaded: <path>: <system text> (os error 126)".
  static Result<WebView2Loader> load(const std::wstring& folder);
  WebView2Loader(WebView2Loader&& other) noexcept;
  WebView2Loader& operator=(WebView2Loader&&) = delete;
  WebView2Loader(const WebView2Loader&) = delete;
  ~WebView2Loader();

  // The installed Microsoft Edge WebView2 Runtime's version; without one, "the Microsoft
  // Edge WebView2 Runtime is not installed: <reason>".
  Result<std::string> runtime_version() const;

  // Starts creating the environment (no options object: the defaults serve), whose
  // profile lives in `user_data_folder`; `done` is called on this thread.
  HRESULT create_environment(
      const std::wstring& user_data_folder,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const;

 private:
  using CreateEnvironment = decltype(&CreateCoreWebView2EnvironmentWithOptions);
  using GetVersion = decltype(&GetAvailableCoreWebView2BrowserVersionString);

  WebView2Loader(HMODULE module, CreateEnvironment create, GetVersion version)
      : module_(module), create_(create), version_(version) {}

  HMODULE module_ = nullptr;
  CreateEnvironment create_ = nullptr;
  GetVersion version_ = nullptr;
};

// The folder of the running program, without a trailing separator.
std::wstring program_folder();

}  // namespace corvantix::desktop::webview2
