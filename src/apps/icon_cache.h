#pragma once
// Program icons for the page as PNG data URLs. The shell and GDI draw an icon only on a
// miss: answers (an icon or none) are kept in memory for the life of the process, and
// the PNG files in the data folder's "icon-cache" folder across runs, one per file
// version (the key holds the file's last-write time).
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/context.h"
#include "platform/icon_extractor.h"

namespace corvantix::apps {

inline constexpr std::uint32_t kIconCacheSize = 32;

// The answers by trimmed location text (exact, case-sensitive). The lock is held for a
// lookup or a store only, never while an icon is drawn.
class IconMemoryCache {
 public:
  std::optional<std::optional<std::string>> find(const std::string& location) const;
  void store(const std::string& location, std::optional<std::string> answer);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::optional<std::string>> answers_;
};

// The process-wide cache of the command.
IconMemoryCache& icon_memory_cache();

// The data URL for `location`, or none; a miss of `cache` goes to cached_app_icon.
std::optional<std::string> app_icon_for(const platform::Context& ctx,
                                        const platform::IconExtractor& extractor,
                                        IconMemoryCache& cache, std::string_view location);

// The disk cache, then the extraction. Locations beginning with two separators (UNC or
// device form) answer none untouched: icon paths come from keys that any program can
// write, and reading \\host\share\x.exe makes Windows connect to that host with the
// user's credentials.
std::optional<std::string> cached_app_icon(const platform::Context& ctx,
                                           const platform::IconExtractor& extractor,
                                           std::string_view location);

// First 16 hex digits of SHA-256 over the Unicode lower-case path, ":", the size as u32
// LE, ":", the last write in Unix seconds as u64 LE, ":", the index as i32 LE.
std::string icon_cache_key(const platform::Hashing& hashing, std::string_view path,
                           std::uint64_t mtime, std::int32_t index);

// The icon's pixels as a PNG: blue and red swapped, fully opaque when no pixel has alpha.
std::optional<std::string> icon_png(platform::IconBitmap bitmap);

std::string png_data_url(std::string_view png);

}  // namespace corvantix::apps
