// Environment port over the process's Win32 environment block (not the C runtime's copy).
#include "platform/environment.h"

#include <windows.h>

#include "core/quoted_value.h"
#include "platform/win32/environment_block.h"
#include "platform/win32/ports.h"
#include "platform/win32/wide.h"

namespace corvantix::platform::win32 {

namespace {

class Win32Environment final : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) const override {
    // Empty both for a missing variable and for one whose value is not valid UTF-16; lookup tells
    // the two apart.
    return lookup(name).value;
  }

  EnvironmentLookup lookup(const std::string& name) const override {
    const std::wstring wide_name = to_wide(name);
    std::wstring value(128, L'\0');
    for (;;) {
      // A length of 0 means either an empty value or a failure, and only the last error separates
      // them. It is cleared first so that an older error is not mistaken for this call's.
      SetLastError(ERROR_SUCCESS);
      const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
      if (length == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return {};
        return {std::string(), {}};
      }
      // On success the length leaves out the closing NUL; when the buffer is too small it is the
      // size needed with the NUL. A value of 128 units first returns 129, the buffer grows to 129,
      // and the next call returns 128, which fits. The loop repeats because the value can grow
      // between calls.
      if (length < value.size()) {
        value.resize(length);
        if (auto text = from_wide_strict(value)) return {std::move(*text), {}};
        // An unpaired surrogate: the value is kept, shown with it escaped.
        return {std::nullopt, quoted_utf16(std::u16string_view(
                                  reinterpret_cast<const char16_t*>(value.data()), value.size()))};
      }
      value.assign(length, L'\0');
    }
  }

  void set(const std::string& name, const std::string& value) override {
    SetEnvironmentVariableW(to_wide(name).c_str(), to_wide(value).c_str());
  }

  void unset(const std::string& name) override {
    // A null value deletes the variable, whereas set with an empty string leaves it present but
    // empty.
    SetEnvironmentVariableW(to_wide(name).c_str(), nullptr);
  }

  std::vector<std::pair<std::string, std::string>> all() const override {
    std::vector<std::pair<std::string, std::string>> vars;
    for (const std::wstring& entry : current_environment_entries()) {
      // "=C:=C:\dir" entries are the per-drive current folders, not variables.
      const size_t eq = entry.find(L'=', 1);
      if (entry.empty() || entry[0] == L'=' || eq == std::wstring::npos) continue;
      auto name = from_wide_strict(std::wstring_view(entry).substr(0, eq));
      auto value = from_wide_strict(std::wstring_view(entry).substr(eq + 1));
      // An entry whose name or value is not valid UTF-16 is left out of the list.
      if (name && value) vars.emplace_back(std::move(*name), std::move(*value));
    }
    return vars;
  }
};

}  // namespace

std::unique_ptr<Environment> make_environment() { return std::make_unique<Win32Environment>(); }

}  // namespace corvantix::platform::win32
