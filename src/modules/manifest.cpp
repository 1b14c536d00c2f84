/*
 * Decodes and encodes the two manifest records that need more than a table of fields, and offers
 * the text functions for whole manifests. A path entry may be a string or an object and a scan
 * block accepts two spellings for some keys, so both are walked member by member. The Manifest
 * record leads to these codecs through its `scan` member, whose `paths` hold the path entries. The
 * decoders reset their output first, so a failed decode can leave it partly filled.
 */
#include "modules/manifest.h"

#include <array>
#include <cstddef>

#include "modules/manifest_wire.h"

namespace corvantix {

namespace wire {

namespace {

constexpr std::string_view kPathSpecMismatch =
    "data did not match any variant of untagged enum PathSpec";

// Reports no reason on failure, since the PathSpec decoder replaces every failure with its one
// fixed message.
bool optional_text(const Json& v, std::optional<std::string>& out) {
  switch (detail::kind_of(v)) {
    case detail::Kind::null:
      out.reset();
      return true;
    case detail::Kind::string:
      out = detail::as_string(v);
      return true;
    default:
      return false;
  }
}

// The rows of a scan block: the key that is written (and named in messages) first,
// the other spelling that is also read second.
struct ScanKey {
  std::string_view written;
  std::string_view alternative;
};
// The row number is the link to decode_scan_member: moving or inserting a row here needs the same
// change in its switch.
constexpr std::array<ScanKey, 7> kScanKeys = {{
    {"paths", {}},
    {"include", {}},
    {"exclude", {}},
    {"older_than_days", "olderThanDays"},
    {"min_size_bytes", "minSizeBytes"},
    {"recursive", {}},
    {"groupBy", "group_by"},
}};

std::size_t scan_row(const std::string& key) {
  for (std::size_t row = 0; row < kScanKeys.size(); ++row) {
    // Without the test for an empty alternative, a member whose key is "" would equal the unused
    // spelling of row 0 and be read as "paths".
    if (key == kScanKeys[row].written ||
        (!kScanKeys[row].alternative.empty() && key == kScanKeys[row].alternative)) {
      return row;
    }
  }
  return kScanKeys.size();
}

bool decode_scan_member(std::size_t row, const Json& v, ScanSpec& out, DecodeError& err) {
  switch (row) {
    case 0:
      return Codec<std::vector<PathSpec>>::decode(v, out.paths, err);
    case 1:
      return Codec<std::vector<std::string>>::decode(v, out.include, err);
    case 2:
      return Codec<std::vector<std::string>>::decode(v, out.exclude, err);
    case 3:
      return Codec<std::optional<std::uint32_t>>::decode(v, out.older_than_days, err);
    case 4:
      return Codec<std::optional<std::uint64_t>>::decode(v, out.min_size_bytes, err);
    case 5:
      return Codec<std::optional<bool>>::decode(v, out.recursive, err);
    // Only row 6, "groupBy", gets here, because the caller skips unknown keys before the call.
    default:
      return Codec<GroupBy>::decode(v, out.group_by, err);
  }
}

}  // namespace

bool Codec<PathSpec>::decode(const Json& v, PathSpec& out, DecodeError& err) {
  out = PathSpec{};
  if (detail::kind_of(v) == detail::Kind::string) {
    out.path = detail::as_string(v);
    return true;
  }
  bool matched = detail::kind_of(v) == detail::Kind::object;
  bool has_path = false;
  const std::size_t members = matched ? detail::object_size(v) : 0;
  for (std::size_t m = 0; matched && m < members; ++m) {
    const std::string& key = detail::member_key(v, m);
    const Json& value = detail::member_value(v, m);
    // Checked before the key is compared with known names, so a repeated unknown key also refuses
    // the entry, while a single unknown key is ignored.
    if (detail::repeats_earlier_key(v, m)) {
      matched = false;  // any repeated key, as the untagged form reads it
    } else if (key == "path") {
      has_path = detail::kind_of(value) == detail::Kind::string;
      matched = has_path;
      if (has_path) out.path = detail::as_string(value);
    } else if (key == "group") {
      matched = optional_text(value, out.group);
    } else if (key == "icon") {
      matched = optional_text(value, out.icon);
    }
  }
  // An object such as {"group": "x"} passes the loop but has no path, so `has_path` needs its own
  // test.
  if (!matched || !has_path) {
    err.message = std::string(kPathSpecMismatch);
    return false;
  }
  out.form = PathSpec::Form::Detailed;
  return true;
}

void Codec<PathSpec>::encode(const PathSpec& v, Sink& sink) {
  // The form alone decides what is written: a group or icon set on a Plain entry is lost.
  if (v.form == PathSpec::Form::Plain) {
    sink.string(v.path);
    return;
  }
  sink.begin_object();
  sink.key("path");
  sink.string(v.path);
  sink.key("group");
  Codec<std::optional<std::string>>::encode(v.group, sink);
  sink.key("icon");
  Codec<std::optional<std::string>>::encode(v.icon, sink);
  sink.end_object();
}

bool Codec<ScanSpec>::decode(const Json& v, ScanSpec& out, DecodeError& err) {
  if (detail::kind_of(v) != detail::Kind::object) {
    return detail::fail_type(v, "struct ScanSpec", err);
  }
  out = ScanSpec{};
  // Kept per row and not per spelling, so "olderThanDays" after "older_than_days" is a repeat of
  // row 3 and is reported as "older_than_days".
  std::array<bool, kScanKeys.size()> seen{};
  const std::size_t members = detail::object_size(v);
  for (std::size_t m = 0; m < members; ++m) {
    const std::string& key = detail::member_key(v, m);
    const std::size_t row = scan_row(key);
    // Unknown keys are skipped before the repeat check, so they may even occur twice, unlike in a
    // path entry.
    if (row == kScanKeys.size()) continue;
    if (seen[row]) {
      return detail::fail_repeated_key(kScanKeys[row].written, v, m, err);
    }
    if (!decode_scan_member(row, detail::member_value(v, m), out, err)) {
      detail::push_member(err, v, m);
      return false;
    }
    seen[row] = true;
  }
  return true;
}

// The keys repeat the `written` column of kScanKeys, mixed spelling included, and have to stay in
// step with it so that the output can be read back.
void Codec<ScanSpec>::encode(const ScanSpec& v, Sink& sink) {
  sink.begin_object();
  sink.key("paths");
  Codec<std::vector<PathSpec>>::encode(v.paths, sink);
  sink.key("include");
  Codec<std::vector<std::string>>::encode(v.include, sink);
  sink.key("exclude");
  Codec<std::vector<std::string>>::encode(v.exclude, sink);
  sink.key("older_than_days");
  Codec<std::optional<std::uint32_t>>::encode(v.older_than_days, sink);
  sink.key("min_size_bytes");
  Codec<std::optional<std::uint64_t>>::encode(v.min_size_bytes, sink);
  sink.key("recursive");
  Codec<std::optional<bool>>::encode(v.recursive, sink);
  sink.key("groupBy");
  Codec<GroupBy>::encode(v.group_by, sink);
  sink.end_object();
}

}  // namespace wire

// `module_dir` is empty in the result, because the Manifest record has no field for it; whoever
// loads the file has to fill it in.
Result<Manifest> parse_manifest(std::string_view text) { return wire::decode_text<Manifest>(text); }

std::string serialize_manifest(const Manifest& manifest) { return wire::encode(manifest); }

std::string serialize_manifest_list(const std::vector<Manifest>& manifests) {
  return wire::encode(manifests);
}

}  // namespace corvantix
