/*
 * Reads the process environment into a list of entries, and turns such a list plus requested
 * changes into one block of NUL-separated strings. Changes are applied in order to a copy of the
 * list: each first drops every entry of its name, then may append one, so a later change to a name
 * beats an earlier one. Matching and sorting share one ordinal, case-insensitive comparison, so
 * both agree on which names are equal.
 */
#include "platform/win32/environment_block.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide.h"

namespace corvantix::platform::win32 {

namespace {

int compare_names(std::wstring_view a, std::wstring_view b) {
  const int r = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                     static_cast<int>(b.size()), TRUE);
  // CompareStringOrdinal answers 1, 2 or 3 for less, equal or greater; subtracting CSTR_EQUAL (2)
  // gives the usual -1, 0 or 1.
  return r - CSTR_EQUAL;
}

bool same_name(std::wstring_view a, std::wstring_view b) { return compare_names(a, b) == 0; }

}  // namespace

std::vector<std::wstring> current_environment_entries() {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* p = block; *p != L'\0';) {
    std::wstring entry(p);
    // Skips the entry and its NUL; landing on another NUL means the block has ended.
    p += entry.size() + 1;
    entries.push_back(std::move(entry));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

std::wstring_view environment_entry_name(std::wstring_view entry) {
  // The search starts at index 1, so "=C:=C:\dir" splits at index 3 and yields "=C:".
  const size_t eq = entry.find(L'=', 1);
  return eq == std::wstring_view::npos ? entry : entry.substr(0, eq);
}

Result<std::wstring> build_environment_block(const std::vector<std::wstring>& inherited,
                                             const EnvChanges& changes) {
  std::vector<std::wstring> entries = inherited;
  for (const auto& [name, value] : changes) {
    // The explicit length 2 keeps the NUL in the searched set.
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos) {
      return make_error("invalid environment variable name: " + name);
    }
    if (value && value->find('\0') != std::string::npos) {
      return make_error("invalid environment variable value: " + name);
    }
    const std::wstring wide_name = to_wide(name);
    std::erase_if(entries, [&](const std::wstring& e) {
      return same_name(environment_entry_name(e), wide_name);
    });
    if (value) entries.push_back(wide_name + L"=" + to_wide(*value));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     return compare_names(environment_entry_name(a), environment_entry_name(b)) < 0;
                   });
  std::wstring block;
  for (const std::wstring& e : entries) {
    block += e;
    block.push_back(L'\0');
  }
  // An empty block still needs its two closing NULs.
  if (entries.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace corvantix::platform::win32
