#include "forensics/credential_collector.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "forensics/collector_support.h"
#include "platform/os_error_kind.h"

namespace corvantix::forensics {

namespace {

constexpr std::string_view kCredentialRecordKind = "credential-store";

enum class StoreBase { profile, roaming, local, program_files_x86 };

struct StoreRow {
  std::string_view label;
  std::string_view family;
  StoreBase base;
  std::string_view rest;  // below the base, backslash-separated
  bool folder;
};

constexpr StoreRow kCredentialStores[] = {
    {"SSH key store", "ssh", StoreBase::profile, ".ssh", true},
    {"Chrome Login Data", "browser-chromium", StoreBase::local,
     "Google\\Chrome\\User Data\\Default\\Login Data", false},
    {"Chrome Cookies", "browser-chromium", StoreBase::local,
     "Google\\Chrome\\User Data\\Default\\Network\\Cookies", false},
    {"Edge Login Data", "browser-chromium", StoreBase::local,
     "Microsoft\\Edge\\User Data\\Default\\Login Data", false},
    {"Edge Cookies", "browser-chromium", StoreBase::local,
     "Microsoft\\Edge\\User Data\\Default\\Network\\Cookies", false},
    {"Brave Login Data", "browser-chromium", StoreBase::local,
     "BraveSoftware\\Brave-Browser\\User Data\\Default\\Login Data", false},
    {"Opera Login Data", "browser-chromium", StoreBase::local,
     "Opera Software\\Opera Stable\\Login Data", false},
    {"Firefox profiles", "browser-firefox", StoreBase::roaming, "Mozilla\\Firefox\\Profiles", true},
    {"FileZilla sitemanager.xml", "filezilla", StoreBase::roaming, "FileZilla\\sitemanager.xml",
     false},
    {"FileZilla recentservers.xml", "filezilla", StoreBase::roaming, "FileZilla\\recentservers.xml",
     false},
    {"Discord LocalStorage", "discord", StoreBase::roaming, "discord\\Local Storage\\leveldb",
     true},
    {"Telegram Desktop tdata", "telegram", StoreBase::roaming, "Telegram Desktop\\tdata", true},
    {"Steam loginusers.vdf", "steam", StoreBase::program_files_x86, "Steam\\config\\loginusers.vdf",
     false},
    {"Exodus wallet", "crypto-wallet", StoreBase::roaming, "Exodus\\exodus.wallet", true},
    {"Electrum wallets", "crypto-wallet", StoreBase::roaming, "Electrum\\wallets", true},
    {"Atomic wallet", "crypto-wallet", StoreBase::roaming, "atomic\\Local Storage\\leveldb", true},
    {"MetaMask (Chrome extension data)", "crypto-wallet", StoreBase::local,
     "Google\\Chrome\\User Data\\Default\\Local Extension Settings\\"
     "nkbihfbeogaeaoehlefnkodbefgpgknn",
     true},
};

struct StoreBases {
  std::optional<std::string> profile, roaming, local, program_files_x86;
  const std::optional<std::string>& of(StoreBase b) const {
    switch (b) {
      case StoreBase::profile:
        return profile;
      case StoreBase::roaming:
        return roaming;
      case StoreBase::local:
        return local;
      case StoreBase::program_files_x86:
        return program_files_x86;
    }
    return profile;
  }
};

std::string store_record_id(const StoreRow& row) {
  std::string label(row.label);
  std::replace(label.begin(), label.end(), ' ', '-');
  return std::string(row.family) + ":" + ascii_lower(label);
}

// Read at most one byte over the bound, so a larger file is known without being held.
std::optional<std::uint64_t> filezilla_entries(const platform::FileSystem& fs,
                                               const std::string& path) {
  auto file = fs.open_read(path);
  if (!file) return std::nullopt;
  std::string text;
  while (text.size() <= kFileZillaMaxBytes) {
    auto chunk = (*file)->read_at(text.size(), kFileZillaMaxBytes + 1 - text.size());
    if (!chunk) return std::nullopt;
    if (chunk->empty()) break;
    text += *chunk;
  }
  if (text.size() > kFileZillaMaxBytes || !is_valid_utf8(text)) return std::nullopt;
  return count_filezilla_servers(text);
}

struct StoreMeasure {
  bool present = false;
  std::optional<UtcTime> modified;
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> entries;
};

// Nothing when the store does not exist; "protected" for any other failure.
std::optional<StoreMeasure> measure_store(const platform::FileSystem& fs, const StoreRow& row,
                                          const std::string& path) {
  auto info = fs.stat(path);
  StoreMeasure m;
  if (!info) {
    if (platform::is_not_found_error(info.error())) return std::nullopt;
    return m;
  }
  m.present = true;
  m.modified = UtcTime::from_system(info->modified);
  if (!row.folder) {
    m.size = info->size;
    if (row.family == "filezilla") m.entries = filezilla_entries(fs, path);
    return m;
  }
  auto entries = fs.list_dir(path);
  if (!entries) return m;
  std::uint64_t total = 0;
  for (const platform::DirEntry& e : *entries) {
    if (e.info.is_dir || e.info.is_symlink) continue;
    total = e.info.size > std::numeric_limits<std::uint64_t>::max() - total
                ? std::numeric_limits<std::uint64_t>::max()
                : total + e.info.size;
  }
  m.size = total;
  m.entries = entries->size();
  return m;
}

ArtifactRecord store_record(const StoreRow& row, const std::string& path, const StoreMeasure& m) {
  ArtifactRecord r;
  r.record_id = store_record_id(row);
  r.artifact_id = kCredentialCollectorId;
  r.record_kind = kCredentialRecordKind;
  r.primary = std::string(row.label);
  r.secondary = std::string(row.family);
  if (m.modified) {
    r.timeline_ts = m.modified;
    r.timeline_ts_kind = TimelineKind::modified;
  }
  auto add = [&r](std::string key, FieldValue value, Redaction redaction) {
    r.fields.push_back(ArtifactField{std::move(key), std::move(value), redaction});
  };
  add("status", std::string(m.present ? "present" : "protected"), Redaction::public_value);
  add("family", std::string(row.family), Redaction::public_value);
  if (m.size) add("size_bytes", static_cast<std::int64_t>(*m.size), Redaction::secret_metadata);
  if (m.modified) add("last_modified", *m.modified, Redaction::secret_metadata);
  if (m.entries) {
    add("entry_count", static_cast<std::int64_t>(*m.entries), Redaction::secret_metadata);
  }
  add("path", PathValue::from_text(path), Redaction::path);
  return r;
}

ArtifactRecord wifi_record(std::uint64_t count) {
  ArtifactRecord r;
  r.record_id = "wifi:profiles";
  r.artifact_id = kCredentialCollectorId;
  r.record_kind = kCredentialRecordKind;
  r.primary = "Wi-Fi saved profiles";
  r.secondary = "wifi";
  r.fields.push_back({"status", std::string("present"), Redaction::public_value});
  r.fields.push_back({"family", std::string("wifi"), Redaction::public_value});
  r.fields.push_back({"entry_count", static_cast<std::int64_t>(count), Redaction::secret_metadata});
  return r;
}

}  // namespace

std::uint64_t count_filezilla_servers(std::string_view xml) {
  constexpr std::string_view tag = "<Server";
  std::uint64_t n = 0;
  for (std::size_t at = xml.find(tag); at != std::string_view::npos; at = xml.find(tag, at + 1)) {
    const std::size_t next = at + tag.size();
    if (next >= xml.size()) break;
    const char c = xml[next];
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>') ++n;
  }
  return n;
}

std::uint64_t count_wlan_profiles(std::string_view output) {
  const std::string text = utf8_lossy(output);
  std::uint64_t n = 0;
  for (std::string line : split_collect(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Trailing white space off; the leading blanks are what marks a profile line.
    const std::string inner = trim_unicode(line);
    const std::string trimmed_end =
        inner.empty() ? std::string() : line.substr(0, line.find(inner) + inner.size());
    if (!trimmed_end.starts_with("    ")) continue;
    const std::size_t colon = trimmed_end.find(':');
    if (colon == std::string::npos || colon < 4) continue;
    if (ascii_lower(trimmed_end.substr(0, colon)).find("profile") == std::string::npos) continue;
    if (trim_unicode(trimmed_end.substr(colon + 1)).empty()) continue;
    ++n;
  }
  return n;
}

ForensicResult<ReadStats> collect_credential_stores(const platform::Context& ports,
                                                    const CollectContext& context,
                                                    RecordSink& sink) {
  const platform::TimePoint started = ports.clock->now();
  ReadStats stats;
  const std::uint64_t cap = std::min(context.limits.max_records, kCredentialMaxRecords);
  StoreBases bases{ports.env->get("USERPROFILE"), ports.env->get("APPDATA"),
                   ports.env->get("LOCALAPPDATA"), ports.env->get("ProgramFiles(x86)")};
  auto finish = [&] {
    stats.duration_ms = elapsed_ms(*ports.clock, started);
    return stats;
  };
  auto emit = [&](ArtifactRecord record) -> ForensicStatus {
    if (ForensicStatus refused = sink.emit(std::move(record))) return refused;
    ++stats.emitted_records;
    return {};
  };

  if (bases.profile) {
    std::vector<std::pair<const StoreRow*, std::string>> stores;
    for (const StoreRow& row : kCredentialStores) {
      if (const auto& base = bases.of(row.base)) {
        stores.emplace_back(&row, winpath::join(*base, row.rest));
      }
    }
    for (std::size_t i = 0; i < stores.size(); ++i) {
      if (stats.emitted_records >= cap) {
        stats.truncated = true;
        return finish();
      }
      ++stats.scanned_sources;
      const auto& [row, path] = stores[i];
      std::optional<StoreMeasure> m = measure_store(*ports.fs, *row, path);
      if (!m) continue;
      if (ForensicStatus refused = emit(store_record(*row, path, *m))) return std::move(*refused);
    }
  }
  if (stats.emitted_records >= cap) return finish();

  ++stats.scanned_sources;
  platform::ProcessSpec spec;
  spec.program = ports.processes->system_program("netsh.exe");
  spec.args = {"wlan", "show", "profiles"};
  auto ran = ports.processes->run(spec);
  if (!ran) {
    stats.warnings.push_back("netsh wlan: " + ran.error());
  } else if (ran->exit_code != 0) {
    stats.warnings.push_back("netsh wlan: netsh exited with status " +
                             std::to_string(ran->exit_code));
  } else if (const std::uint64_t count = count_wlan_profiles(ran->out); count > 0) {
    if (ForensicStatus refused = emit(wifi_record(count))) return std::move(*refused);
  }
  return finish();
}

std::shared_ptr<const ArtifactCollector> make_credential_collector() {
  return make_collector(kCredentialCollectorId, ArtifactCategory::credentials, false,
                        [](const CollectContext& context, RecordSink& sink) {
                          return collect_credential_stores(ports_of(context), context, sink);
                        });
}

}  // namespace corvantix::forensics
