#include "forensics/browser_collector.h"

#include <cstdio>
#include <utility>

#include "core/winpath.h"
#include "forensics/collector_support.h"
#include "forensics/sqlite_db.h"
#include "platform/native_path.h"
#include "platform/random.h"

namespace corvantix::forensics {

namespace {

constexpr std::string_view kBrowserProfileKind = "browser-profile";
constexpr std::string_view kBrowserVisitKind = "browser-visit";
constexpr std::int64_t kChromiumEpochOffsetMicros = 11644473600000000;
constexpr std::size_t kCopyChunk = 1024 * 1024;

struct ChromiumRoot {
  BrowserKind kind;
  std::string_view folder;
};

constexpr ChromiumRoot kChromiumBrowsers[] = {
    {BrowserKind::chrome, "Google\\Chrome\\User Data"},
    {BrowserKind::edge, "Microsoft\\Edge\\User Data"},
    {BrowserKind::brave, "BraveSoftware\\Brave-Browser\\User Data"},
    {BrowserKind::vivaldi, "Vivaldi\\User Data"},
};

// The statements, their lines joined as the browsers' own tools write them.
constexpr std::string_view kChromiumUrlCount = "SELECT COUNT(*) FROM urls";
constexpr std::string_view kChromiumVisitCount = "SELECT COUNT(*) FROM visits";
constexpr std::string_view kChromiumLastVisit =
    "SELECT last_visit_time, url FROM urls ORDER BY last_visit_time DESC LIMIT 1";
constexpr std::string_view kChromiumVisits =
    "SELECT url, title, last_visit_time\n         FROM urls\n         WHERE last_visit_time > 0\n"
    "         ORDER BY last_visit_time DESC\n         LIMIT ?1";
constexpr std::string_view kFirefoxUrlCount = "SELECT COUNT(*) FROM moz_places";
constexpr std::string_view kFirefoxVisitCount = "SELECT COUNT(*) FROM moz_historyvisits";
constexpr std::string_view kFirefoxLastVisit =
    "SELECT v.visit_date, p.url FROM moz_historyvisits v\n"
    "             JOIN moz_places p ON v.place_id = p.id\n"
    "             ORDER BY v.visit_date DESC LIMIT 1";
constexpr std::string_view kFirefoxVisits =
    "SELECT p.url, p.title, v.visit_date\n         FROM moz_historyvisits v\n"
    "         JOIN moz_places p ON v.place_id = p.id\n         WHERE v.visit_date > 0\n"
    "         ORDER BY v.visit_date DESC\n         LIMIT ?1";
constexpr std::string_view kLoginCount = "SELECT COUNT(*) FROM logins";

bool is_file(const platform::FileSystem& fs, const std::string& path) {
  auto info = fs.stat(path);
  return info && !info->is_dir;
}

bool is_chromium_profile_name(std::string_view name) {
  return name == "Default" || name.starts_with("Profile ") || name == "Guest Profile" ||
         name == "System Profile";
}

// The copy and its side files, deleted when this goes.
class StagedCopy {
 public:
  StagedCopy(const platform::Context& ports, std::string path)
      : ports_(ports), path_(std::move(path)) {}
  ~StagedCopy() { remove_database_copy(ports_, path_); }
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;
  const std::string& path() const { return path_; }

 private:
  const platform::Context& ports_;
  std::string path_;
};

Status copy_file_shared(const platform::FileSystem& fs, const std::string& from,
                        const std::string& to) {
  auto source = fs.open_read(from);
  if (!source) return make_error(source.error());
  if (Status created = fs.create_new_file(to, {}); !created) return created;
  for (std::uint64_t offset = 0;;) {
    auto chunk = (*source)->read_at(offset, kCopyChunk);
    if (!chunk) return make_error(chunk.error());
    if (chunk->empty()) return {};
    if (Status written = fs.append_file(to, *chunk); !written) return written;
    offset += chunk->size();
  }
}

// Microseconds since 1970 as a date, none when they form no valid one.
std::optional<UtcTime> unix_micros_time(std::int64_t micros) {
  std::int64_t seconds = micros / 1'000'000;
  std::int64_t rest = micros % 1'000'000;
  if (rest < 0) {
    rest += 1'000'000;
    --seconds;
  }
  auto t = UtcTime::from_parts(seconds, static_cast<std::uint32_t>(rest * 1000));
  if (!t) return std::nullopt;
  return *t;
}

std::int64_t to_unix_micros(BrowserKind kind, std::int64_t raw) {
  return kind == BrowserKind::firefox ? raw : raw - kChromiumEpochOffsetMicros;
}

struct VisitRow {
  std::string url;
  std::optional<std::string> title;
  std::int64_t unix_micros = 0;
  UtcTime time;
};

ArtifactRecord visit_record(BrowserKind kind, const std::string& parent_id, const VisitRow& v) {
  ArtifactRecord r;
  const std::string browser(browser_text(kind));
  r.record_id = "browser-visit:" + browser + ":" + std::to_string(v.unix_micros) + ":" +
                fnv1a_hex(v.url).substr(0, 8);
  r.artifact_id = kBrowserCollectorId;
  r.record_kind = kBrowserVisitKind;
  r.parent_id = parent_id;
  r.primary = v.title ? *v.title : v.url;
  r.secondary = v.url;
  r.timeline_ts = v.time;
  r.timeline_ts_kind = TimelineKind::visited;
  r.timestamps["visited"] = v.time;
  r.fields.push_back({"url", UrlText{v.url}, Redaction::network_identifier});
  r.fields.push_back({"browser", browser, Redaction::public_value});
  if (v.title) r.fields.push_back({"title", *v.title, Redaction::user_text});
  return r;
}

}  // namespace

std::string_view browser_text(BrowserKind kind) {
  switch (kind) {
    case BrowserKind::chrome:
      return "Chrome";
    case BrowserKind::edge:
      return "Edge";
    case BrowserKind::brave:
      return "Brave";
    case BrowserKind::vivaldi:
      return "Vivaldi";
    case BrowserKind::firefox:
      return "Firefox";
  }
  return "Chrome";
}

std::string fnv1a_hex(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::vector<BrowserProfile> collect_browser_profiles(const platform::Context& ports) {
  std::vector<BrowserProfile> out;
  const auto local = ports.env->get("LOCALAPPDATA");
  const auto roaming = ports.env->get("APPDATA");
  if (!local || !roaming) return out;
  const platform::FileSystem& fs = *ports.fs;
  for (const ChromiumRoot& root : kChromiumBrowsers) {
    const std::string user_data = winpath::join(*local, root.folder);
    auto info = fs.stat(user_data);
    if (!info || !info->is_dir) continue;
    auto entries = fs.list_dir(user_data);
    if (!entries) continue;
    for (const platform::DirEntry& e : *entries) {
      if (!e.info.is_dir || !is_chromium_profile_name(e.name)) continue;
      BrowserProfile p;
      p.kind = root.kind;
      p.profile_dir = winpath::join(user_data, e.name);
      p.history_db = winpath::join(p.profile_dir, "History");
      if (!is_file(fs, p.history_db)) continue;
      if (std::string login = winpath::join(p.profile_dir, "Login Data"); is_file(fs, login)) {
        p.login_db = std::move(login);
      }
      out.push_back(std::move(p));
    }
  }
  const std::string firefox = winpath::join_all(*roaming, "Mozilla", "Firefox", "Profiles");
  if (auto entries = fs.list_dir(firefox)) {
    for (const platform::DirEntry& e : *entries) {
      if (!e.info.is_dir) continue;
      BrowserProfile p;
      p.kind = BrowserKind::firefox;
      p.profile_dir = winpath::join(firefox, e.name);
      p.history_db = winpath::join(p.profile_dir, "places.sqlite");
      if (is_file(fs, p.history_db)) out.push_back(std::move(p));
    }
  }
  return out;
}

Result<std::string> stage_database_copy(const platform::Context& ports, const std::string& source) {
  const auto temp = ports.folders->path(platform::KnownFolder::Temp);
  if (!temp) return make_error("no temporary folder");
  const std::string copy = winpath::join(
      *temp, std::string(kBrowserCopyPrefix) + platform::uuid_v4(*ports.random) + ".sqlite");
  if (Status copied = copy_file_shared(*ports.fs, source, copy); !copied) {
    (void)ports.fs->remove_file(copy);
    return make_error(copied.error());
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    if (!is_file(*ports.fs, source + suffix)) continue;
    if (!copy_file_shared(*ports.fs, source + suffix, copy + suffix)) {
      (void)ports.fs->remove_file(copy + suffix);
    }
  }
  return copy;
}

void remove_database_copy(const platform::Context& ports, const std::string& copy) {
  (void)ports.fs->remove_file(copy);
  (void)ports.fs->remove_file(copy + "-wal");
  (void)ports.fs->remove_file(copy + "-shm");
}

Result<std::vector<ArtifactRecord>> read_browser_profile(const platform::Context& ports,
                                                         const BrowserProfile& profile,
                                                         std::uint64_t limit) {
  const bool firefox = profile.kind == BrowserKind::firefox;
  const std::string browser(browser_text(profile.kind));
  std::int64_t url_count = 0;
  std::int64_t visit_count = 0;
  std::optional<std::string> last_url;
  std::optional<UtcTime> last_time;
  std::vector<VisitRow> visits;
  {
    auto staged = stage_database_copy(ports, profile.history_db);
    if (!staged) return make_error("stage history db: " + staged.error());
    const StagedCopy copy(ports, *staged);
    auto native = platform::native_path(*ports.fs, copy.path());
    if (!native) return make_error("open db: " + native.error());
    auto db = SqliteDb::open_read_only(*native);
    if (!db) return make_error("open db: " + db.error());
    url_count = db->count(firefox ? kFirefoxUrlCount : kChromiumUrlCount).value_or(0);
    visit_count = db->count(firefox ? kFirefoxVisitCount : kChromiumVisitCount).value_or(0);
    (void)db->each_row(firefox ? kFirefoxLastVisit : kChromiumLastVisit, std::nullopt,
                       [&](const SqliteRow& row) {
                         const std::int64_t raw = row.integer(0);
                         last_url = row.text(1).value_or("");
                         if (raw > 0)
                           last_time = unix_micros_time(to_unix_micros(profile.kind, raw));
                         return false;
                       });
    Status read = db->each_row(
        firefox ? kFirefoxVisits : kChromiumVisits, kBrowserVisitQueryLimit,
        [&](const SqliteRow& row) {
          const std::int64_t raw = row.integer(2);
          if (raw <= 0) return true;
          const std::int64_t micros = to_unix_micros(profile.kind, raw);
          const std::optional<UtcTime> t = unix_micros_time(micros);
          if (!t) return true;
          visits.push_back(VisitRow{row.text(0).value_or(""), row.text(1), micros, *t});
          return true;
        });
    if (!read)
      return make_error((firefox ? "firefox visits: " : "chromium visits: ") + read.error());
  }

  ArtifactRecord p;
  p.record_id = "browser-profile:" + browser + ":" + profile.profile_dir;
  p.artifact_id = kBrowserCollectorId;
  p.record_kind = kBrowserProfileKind;
  p.primary = browser + " - " + winpath::file_name(profile.profile_dir);
  p.secondary = profile.profile_dir;
  if (last_time) {
    p.timeline_ts = last_time;
    p.timeline_ts_kind = TimelineKind::visited;
    p.timestamps["last_visit"] = *last_time;
  }
  p.fields.push_back({"browser", browser, Redaction::public_value});
  p.fields.push_back({"profile_dir", PathValue::from_text(profile.profile_dir), Redaction::path});
  p.fields.push_back({"url_count", url_count, Redaction::public_value});
  p.fields.push_back({"visit_count", visit_count, Redaction::public_value});
  if (last_url)
    p.fields.push_back({"last_visit_url", UrlText{*last_url}, Redaction::network_identifier});

  if (!firefox && profile.login_db) {
    auto info = ports.fs->stat(*profile.login_db);
    auto staged =
        info ? stage_database_copy(ports, *profile.login_db) : Result<std::string>(make_error(""));
    if (info && staged) {
      const StagedCopy copy(ports, *staged);
      std::optional<std::int64_t> logins;
      if (auto native = platform::native_path(*ports.fs, copy.path())) {
        if (auto db = SqliteDb::open_read_only(*native)) {
          if (auto n = db->count(kLoginCount)) logins = *n;
        }
      }
      p.fields.push_back({"login_data_present", true, Redaction::secret_metadata});
      p.fields.push_back(
          {"login_data_bytes", static_cast<std::int64_t>(info->size), Redaction::secret_metadata});
      if (logins) p.fields.push_back({"login_count", *logins, Redaction::secret_metadata});
      p.fields.push_back({"login_data_modified", UtcTime::from_system(info->modified),
                          Redaction::secret_metadata});
    }
  }

  std::vector<ArtifactRecord> out;
  const std::string parent = p.record_id;
  out.push_back(std::move(p));
  for (const VisitRow& v : visits) {
    if (out.size() >= limit) break;
    out.push_back(visit_record(profile.kind, parent, v));
  }
  return out;
}

ForensicResult<ReadStats> collect_browser_history(const platform::Context& ports,
                                                  const CollectContext& context, RecordSink& sink) {
  const platform::TimePoint started = ports.clock->now();
  ReadStats stats;
  std::vector<BrowserProfile> profiles = collect_browser_profiles(ports);
  if (profiles.size() > kBrowserMaxProfiles) profiles.resize(kBrowserMaxProfiles);
  auto finish = [&] {
    stats.duration_ms = elapsed_ms(*ports.clock, started);
    return stats;
  };
  for (const BrowserProfile& profile : profiles) {
    ++stats.scanned_sources;
    auto records = read_browser_profile(ports, profile, context.limits.max_records);
    if (!records) {
      stats.warnings.push_back("[" + std::string(browser_text(profile.kind)) + " " +
                               winpath::file_name(profile.profile_dir) + "] " + records.error());
      continue;
    }
    for (ArtifactRecord& r : *records) {
      if (ForensicStatus refused = sink.emit(std::move(r))) {
        if (refused->kind() != ForensicError::Kind::limit_reached) return std::move(*refused);
        stats.truncated = true;
        return finish();
      }
      ++stats.emitted_records;
    }
  }
  return finish();
}

std::shared_ptr<const ArtifactCollector> make_browser_collector() {
  return make_collector(kBrowserCollectorId, ArtifactCategory::browser, false,
                        [](const CollectContext& context, RecordSink& sink) {
                          return collect_browser_history(ports_of(context), context, sink);
                        });
}

}  // namespace corvantix::forensics
