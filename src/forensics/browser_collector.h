#pragma once
// The browser history collector "browser-forensics": for each profile of Chrome, Edge,
// Brave, Vivaldi (below LOCALAPPDATA) and Firefox (below APPDATA), one profile record
// (counts, last visit, the saved-login store's metadata and login count) and one record
// per recent visit. A browser's live database is never opened: each is first copied,
// with its "-wal" and "-shm" side files, into the temporary folder under a fresh
// "corvantix-bf-" name, the copy is read with SQLite read-only, and every copy is
// deleted again on every way out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forensics/collector.h"
#include "platform/context.h"

namespace corvantix::forensics {

inline constexpr std::string_view kBrowserCollectorId = "browser-forensics";
inline constexpr std::size_t kBrowserMaxProfiles = 50;
inline constexpr std::int64_t kBrowserVisitQueryLimit = 200;
inline constexpr std::string_view kBrowserCopyPrefix = "corvantix-bf-";

enum class BrowserKind { chrome, edge, brave, vivaldi, firefox };

std::string_view browser_text(BrowserKind kind);

struct BrowserProfile {
  std::string profile_dir;
  std::string history_db;
  std::optional<std::string> login_db;
  BrowserKind kind = BrowserKind::chrome;
};

// Chromium folders first (Chrome, Edge, Brave, Vivaldi), then Firefox; listing order
// within each. None when LOCALAPPDATA or APPDATA is not set.
std::vector<BrowserProfile> collect_browser_profiles(const platform::Context& ports);

// A private copy of `source` (and of its side files that exist) in the temporary folder;
// the caller deletes it with remove_database_copy.
Result<std::string> stage_database_copy(const platform::Context& ports, const std::string& source);
void remove_database_copy(const platform::Context& ports, const std::string& copy);

// The profile's records in emission order (at most `limit`), or the text of the warning.
Result<std::vector<ArtifactRecord>> read_browser_profile(const platform::Context& ports,
                                                         const BrowserProfile& profile,
                                                         std::uint64_t limit);

// 64-bit FNV-1a of the bytes as 16 lower-case hexadecimal digits.
std::string fnv1a_hex(std::string_view bytes);

ForensicResult<ReadStats> collect_browser_history(const platform::Context& ports,
                                                  const CollectContext& context, RecordSink& sink);

std::shared_ptr<const ArtifactCollector> make_browser_collector();

}  // namespace corvantix::forensics
