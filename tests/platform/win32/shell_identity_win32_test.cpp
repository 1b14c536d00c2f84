// The Shell Link written through COM, read back through the same COM objects: target,
// folder, description, icon and the identifier in its property store.
#include <windows.h>
// windows.h first: the COM and shell headers build on its types.
#include <gtest/gtest.h>
#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <propsys.h>
#include <shobjidl.h>

#include <optional>
#include <string>

#include "core/winpath.h"
#include "platform/shell_identity.h"
#include "platform/win32/wide.h"
#include "platform/win32/wine.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

// A property is named by a GUID together with a number within it; the store finds the value only
// if both match.
const PROPERTYKEY kAppUserModelIdKey = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

// The starting values of icon_index and app_id_result are ones the test does not accept, so a
// field that was never read cannot pass for a good one.
struct ReadLink {
  std::string target, working_dir, description, icon;
  int icon_index = -1;
  std::optional<std::string> app_id;
  HRESULT app_id_result = E_FAIL;  // of reading the identifier from the property store
};

// Reads the fields back, or names the call that failed.
Result<ReadLink> read_link(const std::string& path) {
  // A successful CoInitializeEx, S_FALSE included, must be matched by one CoUninitialize. This
  // early return is right only because nothing has been acquired yet; after it, all paths run
  // through the cleanup at the end.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    return make_error("CoInitializeEx");
  ReadLink out;
  // Holds the name of the failed step until the cleanup is done, instead of returning from the
  // middle.
  std::string failed;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  IPropertyStore* store = nullptr;
  // Shared by the four reads below, each of which converts the text before the next one overwrites
  // it. The sizes passed along are counts of characters, 1040 here, not of bytes.
  wchar_t buf[MAX_PATH * 4];
  PROPVARIANT value;
  // Marks the value as empty, so that PropVariantClear below is valid even when GetValue was never
  // called.
  PropVariantInit(&value);
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    failed = "CoCreateInstance";
  } else if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) ||
             FAILED(file->Load(win32::to_wide(path).c_str(), STGM_READ))) {
    // Also reported when the file interface cannot be had; the || then skips Load, which would be
    // a call through a null pointer.
    failed = "Load";
  } else {
    // A getter that fails leaves its field empty and does not fail the whole read; the test's
    // comparison of that field then shows it.
    if (SUCCEEDED(link->GetPath(buf, MAX_PATH * 4, nullptr, 0))) out.target = win32::from_wide(buf);
    if (SUCCEEDED(link->GetWorkingDirectory(buf, MAX_PATH * 4)))
      out.working_dir = win32::from_wide(buf);
    if (SUCCEEDED(link->GetDescription(buf, MAX_PATH * 4))) out.description = win32::from_wide(buf);
    if (SUCCEEDED(link->GetIconLocation(buf, MAX_PATH * 4, &out.icon_index))) {
      out.icon = win32::from_wide(buf);
    }
    HRESULT hr = link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store));
    // The store is null if the query failed, so it is used only after success. hr keeps the result
    // of whichever call came last, and the caller can tell a store without support from a missing
    // value.
    if (SUCCEEDED(hr)) hr = store->GetValue(kAppUserModelIdKey, &value);
    out.app_id_result = hr;
    // The identifier may come back as either kind of string. A property that was never set can
    // read as a success with an empty value, which leaves app_id without one.
    if (SUCCEEDED(hr) && value.vt == VT_LPWSTR && value.pwszVal != nullptr) {
      out.app_id = win32::from_wide(value.pwszVal);
    } else if (SUCCEEDED(hr) && value.vt == VT_BSTR && value.bstrVal != nullptr) {
      out.app_id = win32::from_wide(value.bstrVal);
    }
  }
  // The value and the interfaces are let go before CoUninitialize, which may unload the libraries
  // their code lives in.
  PropVariantClear(&value);
  if (store) store->Release();
  if (file) file->Release();
  if (link) link->Release();
  CoUninitialize();
  if (!failed.empty()) return make_error(failed);
  return out;
}

TEST(Win32ShellIdentity, TheShortcutCarriesTargetIconAndIdentifier) {
  testing::TempRoot root;
  // Two bytes are enough for a target, as the link is only written and read back, never started.
  const std::string exe = root.write("app\\corvantix.exe", "MZ");
  ShortcutSpec spec;
  spec.path = root.path("Corvantix.lnk");
  spec.target = exe;
  spec.working_dir = winpath::parent(exe);
  spec.description = "Corvantix - Clean, tune and maintain Windows";
  spec.icon_path = exe;
  spec.app_user_model_id = "com.corvantix.app";
  Status written = make_system_shell_identity()->write_shortcut(spec);
  ASSERT_TRUE(written) << written.error();

  const std::string bytes = root.read("Corvantix.lnk");
  ASSERT_GE(bytes.size(), 20u);
  // The length is given because the literal contains NUL bytes; without it the expected text would
  // end after its first byte.
  EXPECT_EQ(bytes.substr(0, 20),
            std::string("\x4C\x00\x00\x00\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00"
                        "\x00\x46",
                        20));
  auto link = read_link(spec.path);
  ASSERT_TRUE(link) << link.error();
  // Paths are compared as paths, since the shell may return another spelling of the same one; the
  // description has to match exactly.
  EXPECT_TRUE(winpath::same_path(link->target, exe)) << link->target;
  EXPECT_TRUE(winpath::same_path(link->working_dir, spec.working_dir)) << link->working_dir;
  EXPECT_EQ(link->description, spec.description);
  EXPECT_TRUE(winpath::same_path(link->icon, exe)) << link->icon;
  EXPECT_EQ(link->icon_index, 0);
  // Skips only for this one answer under Wine. Any other failure goes on to the assertion below,
  // and the checks above have already run by then.
  if (testing::running_under_wine() && link->app_id_result == E_NOTIMPL) {
    GTEST_SKIP() << "Wine's Shell Link property store keeps no values (GetValue answers "
                    "E_NOTIMPL); target, folder, description and icon were checked";
  }
  ASSERT_TRUE(SUCCEEDED(link->app_id_result)) << std::hex << link->app_id_result;
  EXPECT_EQ(link->app_id, "com.corvantix.app");
}

TEST(Win32ShellIdentity, SettingTheProcessIdentifierSucceeds) {
  EXPECT_EQ(make_system_shell_identity()->set_process_app_id("com.corvantix.app"), 0u);
}

TEST(Win32ShellIdentity, TheExecutableIsThisTestBinary) {
  auto exe = make_system_shell_identity()->current_executable();
  ASSERT_TRUE(exe) << exe.error();
  // Tied to the name of the test executable, so renaming that build target means changing this
  // text.
  EXPECT_EQ(winpath::file_name(*exe), "corvantix_tests.exe");
  EXPECT_TRUE(winpath::is_absolute(*exe)) << *exe;
}

}  // namespace
}  // namespace corvantix::platform
