/*
 * Turns raw folder texts into one comparable form and answers whether a path falls at or below one
 * of them. Lists must go through normalize_ignore_paths before replace, because covers folds only
 * the path it is asked about and compares the entries byte for byte. Writers hold the lock alone
 * while readers share it.
 */
#include "settings/global_ignore_paths.h"

#include <mutex>

#include "core/text.h"

namespace corvantix::settings {

namespace {

// ASCII lower case and "\" for "/"; every other byte stays (non-ASCII letters keep
// their case).
std::string fold(std::string_view text) {
  std::string out = ascii_lower(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

}  // namespace

// " C:/Temp// " becomes "c:\temp\", while "//" is stripped to nothing and stays empty.
std::string normalize_ignore_path(std::string_view path) {
  std::string out = fold(trim_unicode(path));
  while (!out.empty() && out.back() == '\\') out.pop_back();
  if (out.empty()) return out;
  out.push_back('\\');
  return out;
}

std::vector<std::string> normalize_ignore_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const auto& path : paths) {
    std::string entry = normalize_ignore_path(path);
    if (!entry.empty()) out.push_back(std::move(entry));
  }
  return out;
}

void GlobalIgnorePaths::replace(std::vector<std::string> normalized) {
  std::unique_lock lock(mutex_);
  entries_.swap(normalized);
  // Set under the lock, so flag and list change together for the next writer or locked reader.
  any_.store(!entries_.empty(), std::memory_order_release);
  // The old list is freed after the lock is released, when `normalized` goes.
}

std::vector<std::string> GlobalIgnorePaths::display_entries() const {
  std::shared_lock lock(mutex_);
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) {
    std::string_view shown = entry;
    while (!shown.empty() && shown.back() == '\\') shown.remove_suffix(1);
    out.emplace_back(shown);
  }
  return out;
}

bool GlobalIgnorePaths::covers(std::string_view path) const {
  if (!any_.load(std::memory_order_acquire)) return false;
  std::shared_lock lock(mutex_);
  // The list may have been emptied between the flag test and taking the lock.
  if (entries_.empty()) return false;
  std::string candidate = fold(path);
  // The added "\" lets the folder match itself: "C:\Temp" becomes "c:\temp\", while "c:\temp2\"
  // does not begin with that entry.
  if (candidate.empty() || candidate.back() != '\\') candidate.push_back('\\');
  for (const auto& entry : entries_) {
    if (std::string_view(candidate).starts_with(entry)) return true;
  }
  return false;
}

GlobalIgnorePaths& global_ignore_paths() {
  static GlobalIgnorePaths paths;
  return paths;
}

bool is_globally_ignored(std::string_view path) { return global_ignore_paths().covers(path); }

}  // namespace corvantix::settings
