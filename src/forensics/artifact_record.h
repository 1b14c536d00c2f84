#pragma once
// The uniform forensic record every collector emits, its typed fields, the page of
// records one read returns and its statistics, with their JSON declarations.
//
// JSON form of a page (keys in this order, every key always written, absent as null):
//   {"records":[{"recordId","artifactId","recordKind","parentId","timelineTs",
//                "timelineTsKind","timestamps":{name:time...},"primary","secondary",
//                "fields":[{"key","value":{"type","value"},"redaction"}...]}...],
//    "stats":{"scannedSources","emittedRecords","skippedRecords","truncated",
//             "durationMs","warnings"},
//    "nextCursor"}
// Written by write_forensic_page_json and read back by parse_wire_page (page_json.h).
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "forensics/forensic_time.h"
#include "forensics/path_value.h"
#include "wire/record.h"

namespace corvantix::forensics {

// What kind of source a collector reads; only ever written (in ArtifactInfo).
enum class ArtifactCategory : std::uint8_t {
  filesystem,
  registry,
  event_log,
  browser,
  usb_device,
  execution,
  persistence,
  ads,
  lnk,
  credentials,
};

// What a record's timeline time means.
enum class TimelineKind : std::uint8_t {
  last_run,
  created,
  modified,
  accessed,
  installed,
  connected,
  disconnected,
  visited,
  observed,
};

// How sensitive one field is. The label travels with the value; nothing here changes a
// value because of it.
enum class Redaction : std::uint8_t {
  public_value,
  path,
  network_identifier,
  device_identifier,
  user_text,
  secret_metadata,
};

// "hash" and "url" differ from "string" only by their tag.
struct HashText {
  std::string text;
  friend bool operator==(const HashText&, const HashText&) = default;
};
struct UrlText {
  std::string text;
  friend bool operator==(const UrlText&, const UrlText&) = default;
};

// One typed value; the alternative's index is its code, and its "type" text is
// field_type_text(index): string, integer, boolean, timestamp, path, hash, url.
using FieldValue =
    std::variant<std::string, std::int64_t, bool, UtcTime, PathValue, HashText, UrlText>;

inline constexpr std::string_view kFieldTypeTexts[] = {"string", "integer", "boolean", "timestamp",
                                                       "path",   "hash",    "url"};
static_assert(std::size(kFieldTypeTexts) == std::variant_size_v<FieldValue>);

struct ArtifactField {
  std::string key;
  FieldValue value;
  Redaction redaction = Redaction::public_value;
  friend bool operator==(const ArtifactField&, const ArtifactField&) = default;
};

// Named times of one item, in ascending byte order of the names.
using Timestamps = std::map<std::string, UtcTime>;

// One finding as a collector builds it: its artifact id and record kind are texts that
// live as long as the process (the collector's own literals, or intern_text).
struct ArtifactRecord {
  std::string record_id;
  std::string_view artifact_id;
  std::string_view record_kind;
  std::optional<std::string> parent_id;
  std::optional<UtcTime> timeline_ts;
  std::optional<TimelineKind> timeline_ts_kind;
  Timestamps timestamps;
  std::string primary;
  std::optional<std::string> secondary;
  std::vector<ArtifactField> fields;
  friend bool operator==(const ArtifactRecord&, const ArtifactRecord&) = default;
};

// The same record as read back from a page: every text owned.
struct RecordWire {
  std::string record_id;
  std::string artifact_id;
  std::string record_kind;
  std::optional<std::string> parent_id;
  std::optional<UtcTime> timeline_ts;
  std::optional<TimelineKind> timeline_ts_kind;
  Timestamps timestamps;
  std::string primary;
  std::optional<std::string> secondary;
  std::vector<ArtifactField> fields;
  friend bool operator==(const RecordWire&, const RecordWire&) = default;
};

struct ReadStats {
  std::uint64_t scanned_sources = 0;
  std::uint64_t emitted_records = 0;
  std::uint64_t skipped_records = 0;
  bool truncated = false;
  std::uint64_t duration_ms = 0;
  std::vector<std::string> warnings;
  friend bool operator==(const ReadStats&, const ReadStats&) = default;
};

// One page: the records of a read (ArtifactRecord), or as read back (RecordWire).
template <class R>
struct BasicWire {
  std::vector<R> records;
  ReadStats stats;
  std::optional<std::string> next_cursor;
  friend bool operator==(const BasicWire&, const BasicWire&) = default;
};
using Wire = BasicWire<ArtifactRecord>;
using WirePage = BasicWire<RecordWire>;

// One registered collector as list_forensic_artifacts shows it.
struct ArtifactInfo {
  std::string id;
  ArtifactCategory category = ArtifactCategory::filesystem;
  bool requires_admin = false;
  friend bool operator==(const ArtifactInfo&, const ArtifactInfo&) = default;
};

}  // namespace corvantix::forensics

namespace corvantix::wire {

template <>
struct Enum<forensics::ArtifactCategory> {
  using E = forensics::ArtifactCategory;
  static constexpr std::string_view name = "ArtifactCategory";
  static constexpr EnumName<E> values[] = {
      {E::filesystem, "filesystem"},
      {E::registry, "registry"},
      {E::event_log, "event-log"},
      {E::browser, "browser"},
      {E::usb_device, "usb-device"},
      {E::execution, "execution"},
      {E::persistence, "persistence"},
      {E::ads, "ads"},
      {E::lnk, "lnk"},
      {E::credentials, "credentials"},
  };
};

template <>
struct Enum<forensics::TimelineKind> {
  using E = forensics::TimelineKind;
  static constexpr std::string_view name = "TimelineKind";
  static constexpr EnumName<E> values[] = {
      {E::last_run, "last-run"},         {E::created, "created"},     {E::modified, "modified"},
      {E::accessed, "accessed"},         {E::installed, "installed"}, {E::connected, "connected"},
      {E::disconnected, "disconnected"}, {E::visited, "visited"},     {E::observed, "observed"},
  };
};

template <>
struct Enum<forensics::Redaction> {
  using E = forensics::Redaction;
  static constexpr std::string_view name = "Redaction";
  static constexpr EnumName<E> values[] = {
      {E::public_value, "public"},
      {E::path, "path"},
      {E::network_identifier, "network-identifier"},
      {E::device_identifier, "device-identifier"},
      {E::user_text, "user-text"},
      {E::secret_metadata, "secret-metadata"},
  };
};

// Record times travel as RFC 3339 texts in the forensic form.
template <>
struct Codec<forensics::UtcTime> {
  static bool decode(const Json& v, forensics::UtcTime& out, DecodeError& err);
  static void encode(const forensics::UtcTime& v, Sink& sink);
};

// Page records skip keys they do not know; FieldValue and the page writer have codes of
// their own (page_json.cpp), the declarations give the keys, their order and presence.
template <>
struct Record<forensics::ArtifactField> {
  using R = forensics::ArtifactField;
  static constexpr std::string_view name = "ArtifactField";
  static constexpr auto fields = std::make_tuple(field("key", &R::key), field("value", &R::value),
                                                 field("redaction", &R::redaction));
};

template <>
struct Record<forensics::RecordWire> {
  using R = forensics::RecordWire;
  static constexpr std::string_view name = "RecordWire";
  static constexpr auto fields = std::make_tuple(
      field("recordId", &R::record_id), field("artifactId", &R::artifact_id),
      field("recordKind", &R::record_kind), field("parentId", &R::parent_id),
      field("timelineTs", &R::timeline_ts), field("timelineTsKind", &R::timeline_ts_kind),
      defaulted_field("timestamps", &R::timestamps), field("primary", &R::primary),
      field("secondary", &R::secondary), field("fields", &R::fields));
};

template <>
struct Record<forensics::ReadStats> {
  using R = forensics::ReadStats;
  static constexpr std::string_view name = "ReadStats";
  static constexpr auto fields = std::make_tuple(
      field("scannedSources", &R::scanned_sources), field("emittedRecords", &R::emitted_records),
      field("skippedRecords", &R::skipped_records), field("truncated", &R::truncated),
      field("durationMs", &R::duration_ms), field("warnings", &R::warnings));
};

template <>
struct Record<forensics::WirePage> {
  using R = forensics::WirePage;
  static constexpr std::string_view name = "Wire";
  static constexpr auto fields =
      std::make_tuple(field("records", &R::records), field("stats", &R::stats),
                      field("nextCursor", &R::next_cursor));
};

template <>
struct Record<forensics::ArtifactInfo> {
  using R = forensics::ArtifactInfo;
  static constexpr std::string_view name = "ArtifactInfo";
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("category", &R::category),
                      field("requiresAdmin", &R::requires_admin));
};

}  // namespace corvantix::wire
