/*
 * A scan runs in three phases: a folder walk gathers the paths of regular files, one PowerShell
 * process gets those paths through a temporary list file, and its printed listing is parsed into
 * entries that become records for the sink. A refused walk, or a sink error other than a reached
 * limit, ends the scan with an error. A failure in the PowerShell or parsing phase becomes a
 * warning in the returned statistics instead. Removal of the temporary files is attempted before
 * the listing is parsed.
 */
#include "forensics/ads_collector.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "forensics/ads_streams.h"
#include "forensics/collector_support.h"
#include "forensics/folder_walk.h"
#include "forensics/scanner_scope.h"
#include "platform/file_guard.h"
#include "platform/file_kind.h"
#include "platform/random.h"

namespace corvantix::forensics {

namespace {

constexpr std::string_view kAdsRecordKind = "alternate-data-stream";

// The two temporary files, removed when this goes (after the held script is let go).
class AdsTempFiles {
 public:
  explicit AdsTempFiles(const platform::FileSystem& fs) : fs_(fs) {}
  ~AdsTempFiles() { remove(); }
  AdsTempFiles(const AdsTempFiles&) = delete;
  AdsTempFiles& operator=(const AdsTempFiles&) = delete;
  // The handle goes first because it denies delete sharing, so Windows would refuse to delete the
  // script while it is open. Clearing the names makes a second call, such as the destructor's, do
  // nothing.
  void remove() {
    held_script.reset();
    if (!list.empty()) (void)fs_.remove_file(list);
    if (!script.empty()) (void)fs_.remove_file(script);
    list.clear();
    script.clear();
  }
  std::string list;
  std::string script;
  std::unique_ptr<platform::ReadHandle> held_script;

 private:
  const platform::FileSystem& fs_;
};

// Writes both files and starts PowerShell; the failure text of the phase otherwise.
Result<std::string> enumerate_streams(const platform::Context& ports,
                                      const std::vector<std::string>& files) {
  const auto temp = ports.folders->path(platform::KnownFolder::Temp);
  if (!temp) return make_error("create temp list: no temporary folder");
  AdsTempFiles tmp(*ports.fs);
  std::string listing;
  for (const std::string& f : files) listing += utf8_lossy(f) + "\n";
  const std::string list =
      winpath::join(*temp, std::string(kAdsTempPrefix) + platform::uuid_v4(*ports.random) + ".txt");
  if (Status made = ports.fs->create_new_file(list, listing); !made) {
    return make_error("create temp list: " + made.error());
  }
  // Set only after the create succeeded, so a failed create does not make the destructor delete a
  // path that this run did not write.
  tmp.list = list;
  const std::string script =
      winpath::join(*temp, std::string(kAdsTempPrefix) + platform::uuid_v4(*ports.random) + ".ps1");
  if (Status made = ports.fs->create_new_file(script, kAdsScript); !made) {
    return make_error("write script: " + made.error());
  }
  tmp.script = script;
  // Held without write or delete sharing until PowerShell has ended, and read back
  // through that handle, so what runs is what was written.
  auto held = platform::open_read_denying_changes(ports, script);
  if (!held) return make_error("write script: " + held.error());
  // One byte more than the script's length is requested, so text appended to the file also makes
  // the comparison fail.
  auto content = (*held)->read_at(0, kAdsScript.size() + 1);
  if (!content || *content != kAdsScript) {
    return make_error("write script: the script file was changed after it was written");
  }
  tmp.held_script = std::move(*held);

  platform::ProcessSpec spec;
  // Only the presence of the variable counts, not its value. When pwsh.exe is not found the
  // program stays empty, which is turned into an error below instead of being run.
  if (ports.env->get("CORVANTIX_PWSH")) {
    spec.program = ports.processes->find_in_path("pwsh.exe").value_or("");
  } else {
    spec.program = ports.processes->system_program("WindowsPowerShell\\v1.0\\powershell.exe");
  }
  spec.args = {
      "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File", script, "-ListFile",
      list};
  Result<platform::ProcessOutput> ran =
      spec.program.empty() ? Result<platform::ProcessOutput>(
                                 make_error("program not found on the search path: pwsh.exe"))
                           : ports.processes->run(spec);
  // Comes before the result is examined, so a failed start, a non-zero exit and a success all
  // clean up the same way.
  tmp.remove();
  if (!ran) return make_error("spawn pwsh: " + ran.error());
  // A non-zero exit discards whatever was printed to standard output; only the trimmed error
  // output reaches the message.
  if (ran->exit_code != 0) {
    return make_error("pwsh exit=" + std::to_string(ran->exit_code) + ": " +
                      trim_unicode(utf8_lossy(ran->err)));
  }
  return utf8_lossy(ran->out);
}

// Drops surrounding white space and the leading colons only: ":Zone.Identifier" becomes
// "Zone.Identifier", while ":a:$DATA" becomes "a:$DATA". A text of nothing but colons becomes
// empty.
std::string stream_name(std::string_view stream) {
  std::string s = trim_unicode(stream);
  s.erase(0, s.find_first_not_of(':') == std::string::npos ? s.size() : s.find_first_not_of(':'));
  return s;
}

ArtifactRecord stream_record(const platform::Context& ports, const StreamEntry& e) {
  ArtifactRecord r;
  // Uses the stream text as the listing gave it, colon included, so two streams of one file get
  // different ids.
  r.record_id = "ads:" + e.file_name + e.stream;
  r.artifact_id = kAdsCollectorId;
  r.record_kind = kAdsRecordKind;
  // The time is that of the host file, not of the stream. If the file can no longer be read here,
  // the record is still made, without a timeline time.
  if (auto info = ports.fs->stat(e.file_name)) {
    const UtcTime modified = UtcTime::from_system(info->modified);
    r.timeline_ts = modified;
    r.timeline_ts_kind = TimelineKind::modified;
    r.timestamps["host_modified"] = modified;
  }
  const std::string name = stream_name(e.stream);
  const std::string file = winpath::file_name(e.file_name);
  r.primary = (file.empty() ? e.file_name : file) + " : " + name;
  r.secondary = e.file_name;
  const bool zone = is_zone_identifier_stream(e.stream);
  r.fields.push_back({"host_path", PathValue::from_text(e.file_name), Redaction::path});
  r.fields.push_back({"stream_name", name, Redaction::public_value});
  r.fields.push_back({"length_bytes", e.length, Redaction::public_value});
  r.fields.push_back({"is_zone_identifier", zone, Redaction::public_value});
  // The length comes from the listing, where a missing one counts as 0, so such a stream is
  // recorded but its content is not read. The upper bound skips reading streams listed as larger
  // than 8192 bytes.
  if (zone && e.length >= 1 && e.length <= kAdsMaxZoneBytes) {
    auto text = ports.fs->read_file(e.file_name + ":Zone.Identifier");
    // Content that cannot be read or is not UTF-8 costs only the three optional fields below; each
    // of them is also left out on its own when its line is missing.
    if (text && is_valid_utf8(*text)) {
      if (auto id = parse_zone_id(*text)) {
        r.fields.push_back({"zone_id", *id, Redaction::public_value});
      }
      if (auto host = find_zone_value(*text, "HostUrl")) {
        r.fields.push_back({"host_url", UrlText{*host}, Redaction::network_identifier});
      }
      if (auto referrer = find_zone_value(*text, "ReferrerUrl")) {
        r.fields.push_back({"referrer_url", UrlText{*referrer}, Redaction::network_identifier});
      }
    }
  }
  return r;
}

}  // namespace

ForensicResult<ReadStats> collect_alternate_streams(const platform::Context& ports,
                                                    const CollectContext& context,
                                                    RecordSink& sink) {
  const platform::TimePoint started = ports.clock->now();
  ReadStats stats;
  stats.scanned_sources = 1;
  auto finish = [&] {
    stats.duration_ms = elapsed_ms(*ports.clock, started);
    return stats;
  };
  std::vector<std::string> files;
  ForensicStatus refused = walk_scanner_folder(ports, context, kAdsCollectorId, "Downloads", stats,
                                               [&](const WalkEntry& entry) {
                                                 if (!platform::is_regular_file(entry.info))
                                                   return true;
                                                 // Tested after the file kind, so folders and other
                                                 // entries do not use up the limit. The 5001st
                                                 // regular file is not added.
                                                 if (files.size() >= kAdsMaxListedFiles)
                                                   return false;
                                                 files.push_back(entry.path);
                                                 return true;
                                               });
  if (refused) return std::move(*refused);
  // With nothing to list, no temporary file is written and no PowerShell is started.
  if (files.empty()) return finish();

  Result<std::string> output = enumerate_streams(ports, files);
  if (!output) {
    stats.warnings.push_back("stream enumeration failed: " + output.error());
    return finish();
  }
  Result<std::vector<StreamEntry>> entries = parse_stream_listing(*output);
  if (!entries) {
    stats.warnings.push_back("stream enumeration failed: " + entries.error());
    return finish();
  }
  for (const StreamEntry& e : *entries) {
    // The main stream is the file's ordinary content, so it is left out before anything is emitted
    // or counted.
    if (is_main_data_stream(e.stream)) continue;
    // A reached limit keeps the records already emitted and marks the result truncated; the
    // refused record is not counted.
    if (ForensicStatus refused = sink.emit(stream_record(ports, e))) {
      if (refused->kind() != ForensicError::Kind::limit_reached) return std::move(*refused);
      stats.truncated = true;
      break;
    }
    ++stats.emitted_records;
  }
  return finish();
}

std::shared_ptr<const ArtifactCollector> make_ads_collector() {
  return make_collector(kAdsCollectorId, ArtifactCategory::ads, false,
                        [](const CollectContext& context, RecordSink& sink) {
                          return collect_alternate_streams(ports_of(context), context, sink);
                        });
}

}  // namespace corvantix::forensics
