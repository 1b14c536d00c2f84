#pragma once
// The folders every scan skips, pushed whole by the front-end and kept in memory only.
// Entries are stored trimmed, ASCII lower case, "\" as the only separator and with
// exactly one trailing "\", so that a prefix test matches a folder and what lies
// below it but never a sibling whose name merely begins the same way.
#include <atomic>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvantix::settings {

// The stored form of one path, or an empty text when the path is dropped (blank, or
// separators only).
std::string normalize_ignore_path(std::string_view path);
// Every path in order, dropped ones left out; duplicates stay.
std::vector<std::string> normalize_ignore_paths(const std::vector<std::string>& paths);

class GlobalIgnorePaths {
 public:
  // Replaces the whole list with entries already in stored form.
  void replace(std::vector<std::string> normalized);
  // The entries in their order, each without its trailing "\" characters.
  std::vector<std::string> display_entries() const;
  // True when `path` lies at or below an entry (ASCII case folded, "/" read as "\").
  bool covers(std::string_view path) const;

 private:
  mutable std::shared_mutex mutex_;
  std::vector<std::string> entries_;
  // Whether `entries_` holds any: the engines ask once per file from every walk thread,
  // and with an empty list (the usual case) they then never touch the lock.
  std::atomic<bool> any_{false};
};

// The process-wide list, empty at start.
GlobalIgnorePaths& global_ignore_paths();

// The scan engines' check against the process-wide list.
bool is_globally_ignored(std::string_view path);

}  // namespace corvantix::settings
