// Registry port over the Win32 registry functions, always in the 64-bit view.
#include "platform/registry.h"

#include <windows.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/win32/file_time.h"
#include "platform/win32/os_error.h"
#include "platform/win32/wide.h"

namespace corvantix::platform {

namespace win32 {

namespace {

// Added to the access mask of each RegOpenKeyExW and RegCreateKeyExW call below. Without it a
// 32-bit process would be redirected to the 32-bit copy of keys such as HKLM\Software.
constexpr REGSAM kView = KEY_WOW64_64KEY;

// The handles returned are predefined and stay open for the whole process, so callers pass them on
// raw and do not wrap them in UniqueKey.
HKEY root_handle(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::local_machine:
      return HKEY_LOCAL_MACHINE;
    case RegistryHive::current_user:
      return HKEY_CURRENT_USER;
    case RegistryHive::classes_root:
      return HKEY_CLASSES_ROOT;
    case RegistryHive::users:
      return HKEY_USERS;
    case RegistryHive::current_config:
      return HKEY_CURRENT_CONFIG;
  }
  return HKEY_CURRENT_USER;
}

// An opened key, closed exactly once.
class UniqueKey {
 public:
  UniqueKey() = default;
  explicit UniqueKey(HKEY key) : key_(key) {}
  ~UniqueKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  // The source is left with null, which its destructor skips, so one handle never has two owners.
  UniqueKey(UniqueKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  UniqueKey& operator=(UniqueKey&& other) noexcept {
    // Without this test a self-move would close the handle and then keep the closed value.
    if (this != &other) {
      if (key_ != nullptr) RegCloseKey(key_);
      key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
  }
  UniqueKey(const UniqueKey&) = delete;
  UniqueKey& operator=(const UniqueKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Opens an existing key relative to `parent`, which may be a root handle or an open key, and never
// creates one. The caller asks for the least access it needs; a missing key comes back as an error
// like any other failure.
Result<UniqueKey> open_below(HKEY parent, std::string_view path, REGSAM access) {
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExW(parent, to_wide(path).c_str(), 0, access | kView, &key);
  if (status != ERROR_SUCCESS) return os_error(static_cast<DWORD>(status));
  return UniqueKey(key);
}

// FILETIME ticks to a time point; none for zero, for what FileTimeToSystemTime
// refuses (the top bit set), and for what the clock cannot hold.
std::optional<RegistryTime> registry_time(const FILETIME& ft) {
  const std::uint64_t ticks = filetime_ticks(ft);
  if (ticks == 0 || ticks > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  const RegistryTime t = time_from_ticks(ticks);
  // The ends of the clock's range stand for a time that did not fit, so they are not reported as
  // real dates.
  if (t == RegistryTime::max() || t == RegistryTime::min()) return std::nullopt;
  return t;
}

// Copies the first `size` bytes as they are, including any terminators stored with a string value.
// `size` must not exceed data.size(): the buffers are larger than their contents, so the count has
// to come from the call that filled them.
std::string bytes_of(const std::vector<BYTE>& data, DWORD size) {
  return std::string(reinterpret_cast<const char*>(data.data()), size);
}

// The name lengths count UTF-16 units without the terminator, and max_data counts bytes. They are
// only a snapshot: another process can add longer entries right after the query, so the readers
// below still handle ERROR_MORE_DATA.
struct Sizes {
  DWORD subkeys = 0, max_subkey_name = 0, values = 0, max_value_name = 0, max_data = 0;
  FILETIME written{};
};

Result<Sizes> query_sizes(HKEY key) {
  Sizes s;
  const LSTATUS status =
      RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &s.subkeys, &s.max_subkey_name, nullptr,
                       &s.values, &s.max_value_name, &s.max_data, nullptr, &s.written);
  if (status != ERROR_SUCCESS) return os_error(static_cast<DWORD>(status));
  return s;
}

// An open key that reads through its own handle. Both registry openers and open() create it with
// KEY_READ, which covers the queries and enumerations here but no writes; changes go through
// Win32Registry by path.
class Win32RegistryKey final : public RegistryKey {
 public:
  explicit Win32RegistryKey(UniqueKey key) : key_(std::move(key)) {}

  Result<RegistryKeyInfo> info() const override {
    auto sizes = query_sizes(key_.get());
    if (!sizes) return std::move(sizes).take_error();
    RegistryKeyInfo info;
    info.subkey_count = sizes->subkeys;
    info.value_count = sizes->values;
    info.last_write = registry_time(sizes->written);
    return info;
  }

  // Entries that cannot be read, or whose names from_wide_strict rejects, are left out, so the
  // list can be shorter than the subkey_count from info().
  Result<std::vector<std::string>> subkey_names() const override {
    auto sizes = query_sizes(key_.get());
    if (!sizes) return std::move(sizes).take_error();
    std::vector<std::string> names;
    // One more than the longest name, for the terminator RegEnumKeyExW writes. With no subkeys
    // this is still one character, so the buffer is never empty.
    std::wstring buffer(sizes->max_subkey_name + 1, L'\0');
    for (DWORD index = 0;;) {
      // Reset on each pass, because the call replaces the capacity given here with the length of
      // the name it read.
      DWORD length = static_cast<DWORD>(buffer.size());
      const LSTATUS status = RegEnumKeyExW(key_.get(), index, buffer.data(), &length, nullptr,
                                           nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status == ERROR_MORE_DATA && buffer.size() < 32768) {
        // A longer name came in since the sizes were read: retry with more room.
        buffer.resize(buffer.size() * 2 + 256);
        // The index has not moved, so the same subkey is read again. A 17-character buffer grows
        // to 290, then 836, and so on up to 34688, after which the size test stops further
        // retries.
        continue;
      }
      ++index;
      if (status != ERROR_SUCCESS) continue;
      if (auto name = from_wide_strict(std::wstring_view(buffer.data(), length))) {
        names.push_back(std::move(*name));
      }
    }
    return names;
  }

  // The lenient listing: a value that fails to read or whose name does not convert is dropped and
  // the rest are still returned. Use values_strict() where a missing entry would matter.
  Result<std::vector<RegistryValue>> values() const override {
    auto sizes = query_sizes(key_.get());
    if (!sizes) return std::move(sizes).take_error();
    std::vector<RegistryValue> values;
    std::wstring name(sizes->max_value_name + 1, L'\0');
    // The extra byte keeps the buffer non-empty even when all the values are empty.
    std::vector<BYTE> data(sizes->max_data + 1);
    for (DWORD index = 0;;) {
      DWORD name_length = static_cast<DWORD>(name.size());
      DWORD data_size = static_cast<DWORD>(data.size());
      DWORD type = 0;
      const LSTATUS status = RegEnumValueW(key_.get(), index, name.data(), &name_length, nullptr,
                                           &type, data.data(), &data_size);
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status == ERROR_MORE_DATA && name.size() < 32768 && data.size() < (1u << 30)) {
        // The value grew since the sizes were read.
        name.resize(name.size() * 2 + 256);
        // Both buffers grow because the status does not tell which one was too small. Taking the
        // larger of double and data_size + 1 lets one big value fit at once: with 101 bytes of
        // room and 5000 needed, the new size is 5001, not 202.
        data.resize(std::max<std::size_t>(data.size() * 2, data_size + 1));
        continue;
      }
      ++index;
      if (status != ERROR_SUCCESS) continue;
      auto text = from_wide_strict(std::wstring_view(name.data(), name_length));
      if (!text) continue;
      values.push_back({std::move(*text), type, bytes_of(data, data_size)});
    }
    return values;
  }

  // The all-or-nothing counterpart of values(): the first value that cannot be read or named ends
  // the call with an error, so a returned list has no silently skipped entries.
  Result<std::vector<RegistryValue>> values_strict() const override {
    auto sizes = query_sizes(key_.get());
    if (!sizes) return std::move(sizes).take_error();
    std::vector<RegistryValue> values;
    std::wstring name(sizes->max_value_name + 1, L'\0');
    std::vector<BYTE> data(sizes->max_data + 1);
    for (DWORD index = 0;;) {
      DWORD name_length = static_cast<DWORD>(name.size());
      DWORD data_size = static_cast<DWORD>(data.size());
      DWORD type = 0;
      const LSTATUS status = RegEnumValueW(key_.get(), index, name.data(), &name_length, nullptr,
                                           &type, data.data(), &data_size);
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status == ERROR_MORE_DATA && name.size() < 32768 && data.size() < (1u << 30)) {
        name.resize(name.size() * 2 + 256);
        data.resize(std::max<std::size_t>(data.size() * 2, data_size + 1));
        continue;
      }
      if (status != ERROR_SUCCESS) return os_error(static_cast<DWORD>(status));
      auto text = from_wide_strict(std::wstring_view(name.data(), name_length));
      if (!text) return os_error(ERROR_NO_UNICODE_TRANSLATION);
      values.push_back({std::move(*text), type, bytes_of(data, data_size)});
      // Reached only after a value is stored; a retry for more room therefore repeats the same
      // index.
      ++index;
    }
    return values;
  }

  // A missing value is a successful empty result, distinct from an error. An empty `name` reads
  // the key's default value. The name in the result is the caller's spelling, which may differ in
  // case from the stored one.
  Result<std::optional<RegistryValue>> value(std::string_view name) const override {
    const std::wstring wide = to_wide(name);
    std::vector<BYTE> data(256);
    for (;;) {
      DWORD size = static_cast<DWORD>(data.size());
      DWORD type = 0;
      const LSTATUS status =
          RegQueryValueExW(key_.get(), wide.c_str(), nullptr, &type, data.data(), &size);
      if (status == ERROR_FILE_NOT_FOUND) return std::optional<RegistryValue>();
      if (status == ERROR_MORE_DATA) {
        // `size` now holds the bytes needed. A 1000-byte value fails with the initial 256, is
        // retried with 1001, and then yields exactly 1000. It is a loop because the value can grow
        // again between the calls.
        data.resize(size + 1);
        continue;
      }
      if (status != ERROR_SUCCESS) return os_error(static_cast<DWORD>(status));
      return std::optional<RegistryValue>(
          RegistryValue{std::string(name), type, bytes_of(data, size)});
    }
  }

  // The child has its own handle and stays usable after this key is destroyed.
  Result<std::unique_ptr<RegistryKey>> open(std::string_view subkey) const override {
    auto key = open_below(key_.get(), subkey, KEY_READ);
    if (!key) return std::move(key).take_error();
    return std::unique_ptr<RegistryKey>(std::make_unique<Win32RegistryKey>(std::move(*key)));
  }

 private:
  UniqueKey key_;
};

class Win32Registry final : public Registry {
 public:
  Result<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive,
                                                std::string_view path) const override {
    auto key = open_below(root_handle(hive), path, KEY_READ);
    if (!key) return std::move(key).take_error();
    return std::unique_ptr<RegistryKey>(std::make_unique<Win32RegistryKey>(std::move(*key)));
  }

  // Like open_key, but an absent key is a successful empty result. It calls RegOpenKeyExW directly
  // to tell ERROR_FILE_NOT_FOUND from other failures, such as denied access, which remain errors.
  Result<std::optional<std::unique_ptr<RegistryKey>>> open_existing_key(
      RegistryHive hive, std::string_view path) const override {
    using Opened = std::optional<std::unique_ptr<RegistryKey>>;
    HKEY key = nullptr;
    const LSTATUS status =
        RegOpenKeyExW(root_handle(hive), to_wide(path).c_str(), 0, KEY_READ | kView, &key);
    if (status == ERROR_FILE_NOT_FOUND) return Opened();
    if (status != ERROR_SUCCESS) return os_error(static_cast<DWORD>(status));
    return Opened(std::make_unique<Win32RegistryKey>(UniqueKey(key)));
  }

  // Missing parent keys are created too. A key that already exists is merely opened, its contents
  // untouched, and this also counts as success.
  Status create_key(RegistryHive hive, std::string_view path) const override {
    HKEY key = nullptr;
    const LSTATUS status =
        RegCreateKeyExW(root_handle(hive), to_wide(path).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE | kView, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return os_error(static_cast<DWORD>(status));
    RegCloseKey(key);
    return {};
  }

  Status set_value(RegistryHive hive, std::string_view path,
                   const RegistryValue& value) const override {
    // The size is passed to Windows as a DWORD; a larger one would be cut by the cast below and
    // store only part of the data.
    if (value.data.size() > std::numeric_limits<DWORD>::max())
      return os_error(ERROR_INVALID_PARAMETER);
    // The key must already exist, so call create_key first for a new one. The bytes are stored
    // unchanged: for string types the caller supplies UTF-16 data with its terminator.
    auto key = open_below(root_handle(hive), path, KEY_SET_VALUE);
    if (!key) return std::move(key).take_error();
    const LSTATUS status = RegSetValueExW(key->get(), to_wide(value.name).c_str(), 0, value.type,
                                          reinterpret_cast<const BYTE*>(value.data.data()),
                                          static_cast<DWORD>(value.data.size()));
    if (status != ERROR_SUCCESS) return os_error(static_cast<DWORD>(status));
    return {};
  }

  // An absent key or value is reported as an error, so a caller that only wants it gone has to
  // accept ERROR_FILE_NOT_FOUND.
  Status delete_value(RegistryHive hive, std::string_view path,
                      std::string_view name) const override {
    auto key = open_below(root_handle(hive), path, KEY_SET_VALUE);
    if (!key) return std::move(key).take_error();
    const LSTATUS status = RegDeleteValueW(key->get(), to_wide(name).c_str());
    if (status != ERROR_SUCCESS) return os_error(static_cast<DWORD>(status));
    return {};
  }

  // Removes the key itself with all its values and subkeys.
  Status delete_tree(RegistryHive hive, std::string_view path) const override {
    // An empty path would make RegDeleteTreeW empty the whole root key.
    if (path.empty()) return make_error("a root key cannot be deleted");
    const LSTATUS status = RegDeleteTreeW(root_handle(hive), to_wide(path).c_str());
    if (status != ERROR_SUCCESS) return os_error(static_cast<DWORD>(status));
    return {};
  }
};

}  // namespace

}  // namespace win32

std::unique_ptr<Registry> make_system_registry() {
  return std::make_unique<win32::Win32Registry>();
}

}  // namespace corvantix::platform
