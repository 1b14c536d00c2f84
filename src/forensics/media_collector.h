#pragma once
// The media player history "media-players": the files VLC (its settings file under
// %APPDATA%\vlc) and the recent lists of MPC-HC, Media Player Classic, Windows Media
// Player and PotPlayer (32 and 64-bit) remember, one "media-recent" record each with
// whether the file is still there and when it was last written. It only reads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forensics/collector.h"
#include "forensics/collector_support.h"

namespace corvantix::forensics {

inline constexpr std::string_view kMediaCollectorId = "media-players";
inline constexpr std::size_t kMediaMaxPerSource = 100;

// One remembered file of VLC's list, before its metadata is read.
struct VlcRecent {
  std::string path;
  std::optional<std::int64_t> played_ms;
  friend bool operator==(const VlcRecent&, const VlcRecent&) = default;
};

// The [RecentsMRL] list of a "vlc-qt-interface.ini" text.
std::vector<VlcRecent> parse_vlc_recents(std::string_view ini_text);

// Whether a value of a recent-file key names an entry ("File" and digits, or digits).
bool is_media_mru_value_name(std::string_view name);

// Never fails; the only warning is a VLC settings file that cannot be read.
ReadStats collect_media_recent(const platform::Context& ports, const platform::Registry& registry,
                               const CollectContext& context, RecordSink& sink);

// `registry` null: the system's registry.
std::shared_ptr<const ArtifactCollector> make_media_collector(RegistryHandle registry = {});

}  // namespace corvantix::forensics
