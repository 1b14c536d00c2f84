#pragma once
// The page request, ForensicReadRequest, as the page sends it in the argument
// "request" of read_forensic_artifact_page and as the readForensic task of the
// elevated worker carries it. Both roads read it with the same declarations:
// every object refuses keys it does not define, a key given twice is refused (by the
// JSON reader), and the top level also comes as an array of 1 to 4 elements in key
// order. Bounds (id length, window, limits, cursor) are checked later by
// validate_read_request.
//
//   {"artifactId":"usb-history",
//    "query":{"since":null,"until":null,"includeUndated":false,
//             "scope":{"kind":"path","path":"C:\\Users"}},
//    "limits":{"maxRecords":10000,"timeoutMs":30000},
//    "cursor":null}
// Written (into the task file) with every key present, absent values as null.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "core/result.h"
#include "forensics/artifact_record.h"
#include "wire/json_fwd.h"
#include "wire/record.h"

namespace corvantix::forensics {

// Where a collector that works on a given place looks; JSON {"kind":"path","path":...}
// or {"kind":"named","id":...}.
struct PathScope {
  std::string path;
  friend bool operator==(const PathScope&, const PathScope&) = default;
};
struct NamedScope {
  std::string id;
  friend bool operator==(const NamedScope&, const NamedScope&) = default;
};
using ScopeRequestPayload = std::variant<PathScope, NamedScope>;

struct ArtifactQueryRequest {
  std::optional<UtcTime> since;
  std::optional<UtcTime> until;
  bool include_undated = false;
  std::optional<ScopeRequestPayload> scope;
  friend bool operator==(const ArtifactQueryRequest&, const ArtifactQueryRequest&) = default;
};

inline constexpr std::uint64_t kDefaultMaxRecords = 10000;
inline constexpr std::uint64_t kDefaultTimeoutMs = 30000;

struct ReadLimitsRequest {
  std::uint64_t max_records = kDefaultMaxRecords;
  std::uint64_t timeout_ms = kDefaultTimeoutMs;
  friend bool operator==(const ReadLimitsRequest&, const ReadLimitsRequest&) = default;
};

struct ForensicReadRequest {
  std::string artifact_id;
  ArtifactQueryRequest query;
  ReadLimitsRequest limits;
  std::optional<std::string> cursor;
  friend bool operator==(const ForensicReadRequest&, const ForensicReadRequest&) = default;
};

// Decoded JSON value to record; the reader's message on failure (no position: the
// command road adds its "invalid args" prefix, the task file reader its position).
Result<ForensicReadRequest> deserialize_forensic_read_request(const wire::Json& value);
Result<ArtifactQueryRequest> deserialize_artifact_query_request(const wire::Json& value);
Result<ReadLimitsRequest> deserialize_read_limits_request(const wire::Json& value);
Result<std::optional<ScopeRequestPayload>> deserialize_scope_request_payload(
    const wire::Json& value);

// The compact form with every key of every level present.
std::string write_forensic_read_request(const ForensicReadRequest& request);

}  // namespace corvantix::forensics

namespace corvantix::wire {

// "kind" may stand anywhere; the other keys are read as the alternative's own object
// once the object has ended.
template <>
struct Codec<forensics::ScopeRequestPayload> {
  static bool decode(const Json& v, forensics::ScopeRequestPayload& out, DecodeError& err);
  static void encode(const forensics::ScopeRequestPayload& v, Sink& sink);
};

template <>
struct Record<forensics::ArtifactQueryRequest> {
  using R = forensics::ArtifactQueryRequest;
  static constexpr std::string_view name = "ArtifactQueryRequest";
  static constexpr auto fields = std::make_tuple(
      field("since", &R::since), field("until", &R::until),
      defaulted_field("includeUndated", &R::include_undated), field("scope", &R::scope));
  static constexpr bool deny_unknown_fields = true;
};

template <>
struct Record<forensics::ReadLimitsRequest> {
  using R = forensics::ReadLimitsRequest;
  static constexpr std::string_view name = "ReadLimitsRequest";
  static constexpr auto fields =
      std::make_tuple(field("maxRecords", &R::max_records), field("timeoutMs", &R::timeout_ms));
  static constexpr bool deny_unknown_fields = true;
};

// Only artifactId is required; a missing query, limits or cursor keeps its default,
// so the array form may stop after any element.
template <>
struct Record<forensics::ForensicReadRequest> {
  using R = forensics::ForensicReadRequest;
  static constexpr std::string_view name = "ForensicReadRequest";
  static constexpr auto fields =
      std::make_tuple(field("artifactId", &R::artifact_id), defaulted_field("query", &R::query),
                      defaulted_field("limits", &R::limits), defaulted_field("cursor", &R::cursor));
  static constexpr bool deny_unknown_fields = true;
};

}  // namespace corvantix::wire
