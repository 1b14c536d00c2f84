// Shell identity port: SetCurrentProcessExplicitAppUserModelID, and the Shell Link COM
// object with its property store (PKEY_AppUserModel_ID) saved through IPersistFile.
#include "platform/shell_identity.h"

#include <windows.h>
// windows.h first: the COM and shell headers build on its types.
#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

#include "platform/win32/com_ptr.h"
#include "platform/win32/os_error.h"
#include "platform/win32/wide.h"

namespace corvantix::platform {

namespace {

// {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5: declared here so that no GUID library
// has to carry it.
const PROPERTYKEY kAppUserModelIdKey = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

std::string hex8(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(hr));
  return text;
}

// The system's message for the code and the code itself; the code alone when the
// system has no message for it.
std::string com_error_text(HRESULT hr) {
  const std::string message = win32::system_message(static_cast<DWORD>(hr));
  if (message.empty()) return "0x" + hex8(hr);
  return message + " (0x" + hex8(hr) + ")";
}

Error com_error(const char* step, HRESULT hr) {
  return make_error(std::string(step) + ": " + com_error_text(hr));
}

using win32::ComPtr;

class PropVariant {
 public:
  PropVariant() { PropVariantInit(&v_); }
  ~PropVariant() { PropVariantClear(&v_); }
  PropVariant(const PropVariant&) = delete;
  PropVariant& operator=(const PropVariant&) = delete;
  PROPVARIANT& get() { return v_; }

 private:
  PROPVARIANT v_;
};

class Win32ShellIdentity final : public ShellIdentity {
 public:
  Result<std::string> current_executable() const override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n == 0) return win32::last_os_error();
      if (n < path.size()) {
        path.resize(n);
        return win32::from_wide(path);
      }
      if (path.size() >= 32768) return win32::os_error(ERROR_INSUFFICIENT_BUFFER);
      path.resize(path.size() * 2);
    }
  }

  std::uint32_t set_process_app_id(const std::string& app_id) const override {
    const std::wstring id = win32::to_wide(app_id);
    return static_cast<std::uint32_t>(SetCurrentProcessExplicitAppUserModelID(id.c_str()));
  }

  Status write_shortcut(const ShortcutSpec& spec) const override {
    // Declared in the order of acquisition, so they are released in the reverse one:
    // IPersistFile, the property value, IPropertyStore, IShellLinkW, then COM itself.
    win32::ComApartment com(COINIT_APARTMENTTHREADED);
    if (FAILED(com.result())) {
      return make_error("CoInitializeEx: HRESULT(0x" + hex8(com.result()) + ")");
    }
    ComPtr<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  link.put_void());
    if (FAILED(hr)) return com_error("CoCreateInstance ShellLink", hr);
    if (hr = link->SetPath(win32::to_wide(spec.target).c_str()); FAILED(hr)) {
      return com_error("SetPath", hr);
    }
    if (hr = link->SetWorkingDirectory(win32::to_wide(spec.working_dir).c_str()); FAILED(hr)) {
      return com_error("SetWorkingDirectory", hr);
    }
    if (hr = link->SetDescription(win32::to_wide(spec.description).c_str()); FAILED(hr)) {
      return com_error("SetDescription", hr);
    }
    hr = link->SetIconLocation(win32::to_wide(spec.icon_path).c_str(), spec.icon_index);
    if (FAILED(hr)) return com_error("SetIconLocation", hr);

    ComPtr<IPropertyStore> store;
    if (hr = link->QueryInterface(IID_IPropertyStore, store.put_void()); FAILED(hr)) {
      return com_error("cast IPropertyStore", hr);
    }
    PropVariant value;
    value.get().vt = VT_BSTR;
    value.get().bstrVal = SysAllocString(win32::to_wide(spec.app_user_model_id).c_str());
    if (value.get().bstrVal == nullptr) {
      return com_error("SetValue PKEY_AppUserModel_ID", E_OUTOFMEMORY);
    }
    if (hr = store->SetValue(kAppUserModelIdKey, value.get()); FAILED(hr)) {
      return com_error("SetValue PKEY_AppUserModel_ID", hr);
    }
    if (hr = store->Commit(); FAILED(hr)) return com_error("IPropertyStore::Commit", hr);

    ComPtr<IPersistFile> file;
    if (hr = link->QueryInterface(IID_IPersistFile, file.put_void()); FAILED(hr)) {
      return com_error("cast IPersistFile", hr);
    }
    if (hr = file->Save(win32::to_wide(spec.path).c_str(), TRUE); FAILED(hr)) {
      return com_error("IPersistFile::Save", hr);
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return Status::success();
  }
};

}  // namespace

std::unique_ptr<ShellIdentity> make_system_shell_identity() {
  return std::make_unique<Win32ShellIdentity>();
}

}  // namespace corvantix::platform
