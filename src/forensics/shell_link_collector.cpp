/*
 * Turns the shortcuts in the user's Recent folder into artifact records. collect_shell_links finds
 * the folder through APPDATA and walks it; a file that qualifies goes through read_image,
 * parse_shell_link and shell_link_record before the time window decides whether its record reaches
 * the sink. Counters and warnings gather in one ReadStats that the walk's callback updates by
 * reference. A shortcut that cannot be read or decoded costs a warning and is skipped; only a sink
 * refusal other than the record limit makes the collection return an error.
 */
#include "forensics/shell_link_collector.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "core/text.h"
#include "core/winpath.h"
#include "forensics/collector_support.h"
#include "forensics/folder_walk.h"
#include "platform/file_kind.h"

namespace corvantix::forensics {

namespace {

constexpr std::string_view kRecordKind = "shell-link";

// The part after the last dot; a name whose only dot leads it (".lnk") and ".." have none.
bool has_lnk_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return eq_ignore_ascii_case(name.substr(dot + 1), "lnk");
}

// At most one byte more than the decoder takes, so a larger file is never held whole;
// the buffer is sized by the file, not by that bound. A file larger than the decoder
// takes is refused by its own size, read from the open handle.
ForensicResult<std::string> read_image(const platform::FileSystem& fs, const std::string& path) {
  auto handle = fs.open_read(path);
  if (!handle) return ForensicError::io(handle.error());
  if (const std::uint64_t size = (*handle)->size(); size > kMaxShellLinkBytes) {
    return ForensicError::parse(ShellLinkError{ShellLinkError::Kind::too_large, size}.display());
  }
  // The extra byte lets parse_shell_link notice a file that has grown past the limit since its
  // size was taken: at 4194304 bytes one more is asked for, and if it arrives the parser refuses
  // the image.
  const std::uint64_t wanted = std::min<std::uint64_t>((*handle)->size(), kMaxShellLinkBytes) + 1;
  auto bytes = (*handle)->read_at(0, static_cast<std::size_t>(wanted));
  if (!bytes) return ForensicError::io(bytes.error());
  return std::move(*bytes);
}

bool link_in_window(const ArtifactQuery& query, const std::optional<UtcTime>& ts) {
  // A link without a time passes when the window is open at both ends; otherwise the request must
  // ask for undated records.
  if (!ts) return (!query.since && !query.until) || query.include_undated;
  if (query.since && *ts < *query.since) return false;
  // Both bounds are inclusive: a time equal to since or until stays in.
  if (query.until && *ts > *query.until) return false;
  return true;
}

std::string hex8(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

}  // namespace

ArtifactRecord shell_link_record(const std::string& path, const ShellLink& link) {
  ArtifactRecord r;
  const std::string file_name = winpath::file_name(path);
  r.record_id = "lnk:" + path;
  r.artifact_id = kShellLinkCollectorId;
  r.record_kind = kRecordKind;
  // The first member present wins: a link without a local base path, for instance one with no
  // LinkInfo, is titled by its relative path, then its description, then its own file name.
  if (link.local_base_path) {
    r.primary = *link.local_base_path;
  } else if (link.relative_path) {
    r.primary = *link.relative_path;
  } else if (link.name) {
    r.primary = *link.name;
  } else if (!file_name.empty()) {
    r.primary = file_name;
  } else {
    r.primary = "<unnamed>";
  }
  r.secondary = file_name;
  // The time chosen here is also the one link_in_window tests, so a link with a write time is
  // filtered by that even when its creation time lies inside the window.
  if (link.write_time) {
    r.timeline_ts = link.write_time;
    r.timeline_ts_kind = TimelineKind::modified;
  } else if (link.access_time) {
    r.timeline_ts = link.access_time;
    r.timeline_ts_kind = TimelineKind::accessed;
  } else if (link.creation_time) {
    r.timeline_ts = link.creation_time;
    r.timeline_ts_kind = TimelineKind::created;
  }
  if (link.creation_time) r.timestamps["targetCreated"] = *link.creation_time;
  if (link.access_time) r.timestamps["targetAccessed"] = *link.access_time;
  if (link.write_time) r.timestamps["targetWritten"] = *link.write_time;

  auto add = [&r](std::string key, FieldValue value, Redaction redaction) {
    r.fields.push_back(ArtifactField{std::move(key), std::move(value), redaction});
  };
  auto path_field = [&](const char* key, const std::optional<std::string>& text) {
    if (text) add(key, PathValue::from_text(*text), Redaction::path);
  };
  auto text_field = [&](const char* key, const std::optional<std::string>& text,
                        Redaction redaction) {
    if (text) add(key, *text, redaction);
  };
  path_field("targetPath", link.local_base_path);
  path_field("relativePath", link.relative_path);
  path_field("workingDir", link.working_dir);
  text_field("arguments", link.arguments, Redaction::user_text);
  text_field("description", link.name, Redaction::user_text);
  path_field("iconLocation", link.icon_location);
  if (link.target_size != 0) {
    add("targetFileSize", static_cast<std::int64_t>(link.target_size), Redaction::public_value);
  }
  // Tests presence, not value: a serial of zero still gives 00000000.
  if (link.drive_serial_number) {
    add("volumeSerial", hex8(*link.drive_serial_number), Redaction::device_identifier);
  }
  if (link.volume_label && !link.volume_label->empty()) {
    add("volumeLabel", *link.volume_label, Redaction::device_identifier);
  }
  if (link.drive_type) {
    add("driveType", std::string(link.drive_type->text()), Redaction::public_value);
  }
  // read_tracker sets the machine id even when it is empty, hence the second test; the GUID texts
  // it builds have 36 characters and need none.
  if (link.machine_id && !link.machine_id->empty()) {
    add("machineId", *link.machine_id, Redaction::device_identifier);
  }
  text_field("droidVolume", link.droid_volume_id, Redaction::device_identifier);
  text_field("droidFile", link.droid_file_id, Redaction::device_identifier);
  return r;
}

ForensicResult<ReadStats> collect_shell_links(const platform::Context& ports,
                                              const CollectContext& context, RecordSink& sink) {
  const platform::TimePoint started = ports.clock->now();
  ReadStats stats;
  // The successful exits all pass through here, so duration_ms covers the whole run. The result is
  // a copy of stats, so a change made after the call would be lost.
  auto finish = [&](std::vector<std::string> walk_warnings) {
    for (std::string& w : walk_warnings) stats.warnings.push_back(std::move(w));
    stats.duration_ms = elapsed_ms(*ports.clock, started);
    return stats;
  };

  const std::optional<std::string> appdata = ports.env->get("APPDATA");
  if (!appdata) {
    stats.warnings.push_back("scope rejected: " +
                             ForensicError::invalid_request("APPDATA not set").display());
    return finish({});
  }
  const std::string folder = winpath::join_all(*appdata, "Microsoft", "Windows", "Recent");
  if (!ports.fs->stat(folder)) {
    stats.warnings.push_back("Recent folder does not exist: " + folder);
    return finish({});
  }
  stats.scanned_sources = 1;
  WalkLimits limits;
  // The smaller limit holds: a timeout of 300000 ms is cut to 60000, one of 5000 stays.
  limits.budget_ms = std::min(context.limits.timeout_ms, kShellLinkBudgetMs);
  limits.deadline = ports.clock->now() + std::chrono::milliseconds(limits.budget_ms);

  std::optional<ForensicError> sink_error;
  WalkOutcome walk = walk_forensic_folder(ports, folder, limits, [&](const WalkEntry& entry) {
    if (!platform::is_regular_file(entry.info) || !has_lnk_extension(entry.name)) return true;
    ForensicResult<std::string> image = read_image(*ports.fs, entry.path);
    std::optional<ForensicError> problem;
    std::optional<ArtifactRecord> record;
    // This chain sets exactly one of problem and record, so the record may be dereferenced once
    // problem has been ruled out.
    if (!image) {
      problem = image.error();
    } else if (ShellLinkResult link = parse_shell_link(*image); !link) {
      problem = ForensicError::parse(link.error().display());
    } else {
      record = shell_link_record(entry.path, link.value());
    }
    if (problem) {
      stats.warnings.push_back(entry.name + ": " + problem->display());
      ++stats.skipped_records;
      return true;
    }
    if (!link_in_window(context.query, record->timeline_ts)) {
      ++stats.skipped_records;
      return true;
    }
    if (ForensicStatus refused = sink.emit(std::move(*record))) {
      // A full sink ends the read normally as truncated; another refusal is kept in sink_error
      // because the callback can only answer true or false.
      if (refused->kind() == ForensicError::Kind::limit_reached) {
        stats.truncated = true;
      } else {
        sink_error = std::move(*refused);
      }
      return false;
    }
    ++stats.emitted_records;
    return true;
  });
  // Leaves without finish, so the statistics and the walk's warnings are dropped in favour of the
  // error.
  if (sink_error) return std::move(*sink_error);
  // Combined with or, because the callback may already have set truncated when the sink was full.
  stats.truncated = stats.truncated || walk.truncated;
  return finish(std::move(walk.warnings));
}

std::shared_ptr<const ArtifactCollector> make_shell_link_collector() {
  return make_collector(kShellLinkCollectorId, ArtifactCategory::lnk, false,
                        [](const CollectContext& context, RecordSink& sink) {
                          return collect_shell_links(ports_of(context), context, sink);
                        });
}

}  // namespace corvantix::forensics
