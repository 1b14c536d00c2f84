/*
 * Gathers the files that media players remember and emits a record for those that pass the query's
 * time window. Paths come from VLC's settings text and from registry lists of the current user,
 * and both feed one vector of entries. A second pass asks the file system about each path; the
 * window test has to come after it, since it compares the write time filled in there. A sink that
 * refuses a record ends the run. A source that is absent adds no entries and no warning.
 */
#include "forensics/media_collector.h"

#include <chrono>
#include <utility>

#include "core/text.h"
#include "core/winpath.h"
#include "platform/registry_text.h"

namespace corvantix::forensics {

namespace {

constexpr std::string_view kMediaKind = "media-recent";
constexpr std::string_view kVlcLabel = "VLC";

struct MediaKey {
  std::string_view label;
  std::string_view key;
};

constexpr MediaKey kMediaKeys[] = {
    {"MPC-HC", "Software\\MPC-HC\\MPC-HC\\Recent File List"},
    {"Media Player Classic (legacy)", "Software\\Gabest\\Media Player Classic\\Recent File List"},
    {"Windows Media Player", "Software\\Microsoft\\MediaPlayer\\Player\\RecentFileList"},
    {"PotPlayer (32-bit)", "Software\\DAUM\\PotPlayerMini\\RecentFileList"},
    {"PotPlayer (64-bit)", "Software\\DAUM\\PotPlayer64\\RecentFileList"},
};

// Built with its last two members at their defaults, which fill_metadata sets later. The label is
// a view, so it must point at text that outlives the entry, as the constants above do.
struct MediaEntry {
  std::string_view label;
  std::string path;
  std::optional<std::int64_t> played_ms;
  bool missing = false;
  std::optional<UtcTime> written;
};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The pieces between ", ", each trimmed, empty ones dropped.
std::vector<std::string> split_list(std::string_view text) {
  // Only a comma followed by a space separates, so "a,b" stays one piece. Indexes count the kept
  // pieces: "a, , b" gives a at 0 and b at 1.
  std::vector<std::string> pieces;
  for (;;) {
    const std::size_t at = text.find(", ");
    std::string piece = trim_unicode(text.substr(0, at));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 2);
  }
}

std::optional<std::int64_t> signed_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!all_digits(text)) return std::nullopt;
  // Accumulated negative so that the lowest value fits.
  std::int64_t value = 0;
  for (char c : text) {
    const int digit = c - '0';
    // Division truncates toward zero, which gives the smallest value that can still take this
    // digit. With -922337203685477580 so far, an 8 passes and reaches INT64_MIN exactly, while a 9
    // moves the limit to -922337203685477579 and is refused before the multiplication could
    // overflow.
    if (value < (INT64_MIN + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == INT64_MIN) return std::nullopt;
    value = -value;
  }
  return value;
}

std::string percent_decoded(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape counts only with two hex digits behind the percent sign; "%4" at the end or "%zz"
    // is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
        hex_digit(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  // The bytes become text only once all are decoded, because one character may span several
  // escapes: "%C3%A9" is two bytes and one letter.
  return utf8_lossy(bytes);
}

std::optional<std::string> file_url_path(std::string_view piece) {
  if (piece.starts_with("file:///")) {
    piece.remove_prefix(8);
  } else if (piece.starts_with("file://")) {
    piece.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  return winpath::to_backslashes(percent_decoded(piece));
}

bool looks_like_path(std::string_view text) {
  if (text.find('\\') != std::string_view::npos) return true;
  const bool letter =
      !text.empty() && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
  return letter && text.size() >= 2 && text[1] == ':';
}

// Existence and the last write to the whole second (none before 1970), links followed.
void fill_metadata(const platform::FileSystem& fs, MediaEntry& entry) {
  auto info = fs.stat(entry.path);
  if (!info) {
    entry.missing = true;
    return;
  }
  // floor rounds toward the past: half a second before 1970 becomes -1 and is dropped below, where
  // truncation would give 0 and pass as a real time.
  const auto seconds =
      std::chrono::floor<std::chrono::seconds>(info->modified.time_since_epoch()).count();
  if (seconds < 0) return;
  if (auto t = UtcTime::from_parts(seconds, 0)) entry.written = *t;
}

bool in_window(const ArtifactQuery& query, const std::optional<UtcTime>& t) {
  // An entry without a write time, such as a missing file, is kept whatever the window. Both
  // bounds are inclusive.
  if (!t) return true;
  if (query.since && *t < *query.since) return false;
  if (query.until && *t > *query.until) return false;
  return true;
}

// Windows' idea of the last component: none for a root or a text ending in a separator.
std::string primary_name(const std::string& path) {
  std::string name = winpath::file_name(path);
  if (name.empty() || name == "." || name == "..") return path;
  return name;
}

ArtifactRecord media_record(const MediaEntry& entry, UtcTime now) {
  ArtifactRecord r;
  r.record_id = std::string(entry.label) + "::" + entry.path;
  r.artifact_id = kMediaCollectorId;
  r.record_kind = kMediaKind;
  r.primary = primary_name(entry.path);
  r.secondary = std::string(entry.label);
  // Without a write time the record is placed at `now` on the timeline, while "observed" and
  // "observedAt" stay out, so their absence marks the substitute.
  r.timeline_ts = entry.written.value_or(now);
  r.timeline_ts_kind = TimelineKind::observed;
  if (entry.written) r.timestamps["observed"] = *entry.written;
  auto add = [&r](const char* key, FieldValue value) {
    r.fields.push_back(ArtifactField{key, std::move(value), Redaction::public_value});
  };
  add("player", std::string(entry.label));
  r.fields.push_back(ArtifactField{"path", PathValue::from_text(entry.path), Redaction::path});
  add("missing", entry.missing);
  if (entry.played_ms) add("playedMs", *entry.played_ms);
  if (entry.written) add("observedAt", *entry.written);
  return r;
}

std::vector<MediaEntry> vlc_entries(const platform::Context& ports, ReadStats& stats) {
  std::vector<MediaEntry> entries;
  const std::optional<std::string> appdata = ports.env->get("APPDATA");
  if (!appdata) return entries;
  // Counted once APPDATA is known, even if the settings file turns out to be absent. That case
  // gives no warning, in contrast to a file that exists and cannot be read.
  stats.scanned_sources += 1;
  const std::string file = winpath::join_all(*appdata, "vlc", "vlc-qt-interface.ini");
  auto info = ports.fs->stat(file);
  if (!info || info->is_dir) return entries;
  auto text = ports.fs->read_file(file);
  if (!text) {
    stats.warnings.push_back("VLC: read: " + text.error());
    return entries;
  }
  if (!is_valid_utf8(*text)) {
    stats.warnings.push_back("VLC: read: stream did not contain valid UTF-8");
    return entries;
  }
  for (VlcRecent& recent : parse_vlc_recents(*text)) {
    entries.push_back({kVlcLabel, std::move(recent.path), recent.played_ms, false, {}});
  }
  return entries;
}

void registry_entries(const platform::Registry& registry, const MediaKey& source,
                      std::vector<MediaEntry>& entries) {
  auto key = registry.open_key(platform::RegistryHive::current_user, source.key);
  if (!key) return;
  auto values = (*key)->values();
  if (!values) return;
  // Counts kept values only, so names or texts that are turned down do not use up the limit.
  std::size_t accepted = 0;
  for (const platform::RegistryValue& value : *values) {
    if (accepted == kMediaMaxPerSource) break;
    if (!is_media_mru_value_name(value.name)) continue;
    const std::optional<std::string> text = platform::registry_value_text(value);
    if (!text) continue;
    std::string path = trim_unicode(*text);
    if (path.empty() || !looks_like_path(path)) continue;
    entries.push_back({source.label, std::move(path), std::nullopt, false, {}});
    ++accepted;
  }
}

}  // namespace

std::vector<VlcRecent> parse_vlc_recents(std::string_view ini_text) {
  bool in_section = false;
  std::optional<std::string> list, times;
  while (!ini_text.empty()) {
    const std::size_t end = ini_text.find('\n');
    std::string_view raw = ini_text.substr(0, end);
    ini_text.remove_prefix(end == std::string_view::npos ? ini_text.size() : end + 1);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string line = trim_unicode(raw);
    if (line.empty()) continue;
    // front and back need the empty check above. Any bracketed line switches the section, so keys
    // under another heading are ignored. A repeated list= or times= line replaces the earlier one.
    if (line.front() == '[' && line.back() == ']') {
      in_section = eq_ignore_ascii_case(line, "[RecentsMRL]");
    } else if (in_section && line.starts_with("list=")) {
      list = line.substr(5);
    } else if (in_section && line.starts_with("times=")) {
      times = line.substr(6);
    }
  }
  std::vector<std::int64_t> played;
  if (times) {
    for (const std::string& piece : split_list(*times)) {
      if (auto n = signed_decimal(piece)) played.push_back(*n);
    }
  }
  std::vector<VlcRecent> out;
  if (!list) return out;
  const std::vector<std::string> pieces = split_list(*list);
  for (std::size_t i = 0; i < pieces.size() && out.size() < kMediaMaxPerSource; ++i) {
    std::optional<std::string> path = file_url_path(pieces[i]);
    if (!path) continue;  // another scheme still holds its place among the times
    out.push_back({std::move(*path), i < played.size() ? std::optional(played[i]) : std::nullopt});
  }
  return out;
}

bool is_media_mru_value_name(std::string_view name) {
  // "7", "File1" and "file12" name entries; an empty name, "File" and "File1a" do not.
  if (all_digits(name)) return true;
  return name.size() > 4 && starts_with_ignore_ascii_case(name, "File") &&
         all_digits(name.substr(4));
}

ReadStats collect_media_recent(const platform::Context& ports, const platform::Registry& registry,
                               const CollectContext& context, RecordSink& sink) {
  const RunStart started = run_start();
  ReadStats stats;
  std::vector<MediaEntry> entries = vlc_entries(ports, stats);
  for (const MediaKey& source : kMediaKeys) {
    // Counted whether or not the key opens, so with APPDATA set a run reports six sources.
    ++stats.scanned_sources;
    registry_entries(registry, source, entries);
  }
  for (MediaEntry& entry : entries) fill_metadata(*ports.fs, entry);

  for (const MediaEntry& entry : entries) {
    if (!in_window(context.query, entry.written)) {
      ++stats.skipped_records;
      continue;
    }
    if (!emit_or_skip(sink, media_record(entry, UtcTime::from_system(ports.clock->now())), stats)) {
      break;
    }
  }
  return finished_stats(stats, started);
}

std::shared_ptr<const ArtifactCollector> make_media_collector(RegistryHandle registry) {
  return make_registry_collector(
      kMediaCollectorId, ArtifactCategory::filesystem, false, std::move(registry),
      [](const platform::Registry& reg, const CollectContext& context, RecordSink& sink) {
        return collect_media_recent(ports_of(context), reg, context, sink);
      });
}

}  // namespace corvantix::forensics
