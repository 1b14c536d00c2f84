/*
 * Turns collected records into plain strings and string lists, in their stored order, so that
 * tests can compare them with ordinary matchers.
 */
#pragma once
// Reading records back in tests: one field's value as text, and the keys in order.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "forensics/artifact_record.h"

namespace corvantix::testing {

// Stands for a missing key, so a comparison fails with readable text; a field holding this very
// text would look the same.
inline const std::string kAbsent = "<absent>";

// Strings, paths, hashes and URLs as they are; numbers in decimal; times as written.
inline std::string field_text(const forensics::ArtifactRecord& r, std::string_view key) {
  // The first field with the key wins, so a repeated key shows up only through field_keys.
  for (const forensics::ArtifactField& f : r.fields) {
    if (f.key != key) continue;
    return std::visit(
        [](const auto& v) -> std::string {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            return v;
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            return std::to_string(v);
          } else if constexpr (std::is_same_v<V, bool>) {
            return v ? "true" : "false";
          } else if constexpr (std::is_same_v<V, forensics::UtcTime>) {
            return forensics::format_forensic_time(v);
          } else if constexpr (std::is_same_v<V, forensics::PathValue>) {
            return v.bytes();
          } else {
            // Takes the remaining alternatives, which must have a `text` member; a new one without
            // it does not compile until it gets its own branch.
            return v.text;
          }
        },
        f.value);
  }
  return kAbsent;
}

inline std::vector<std::string> field_keys(const forensics::ArtifactRecord& r) {
  std::vector<std::string> keys;
  for (const forensics::ArtifactField& f : r.fields) keys.push_back(f.key);
  return keys;
}

inline std::vector<std::string> record_ids(const std::vector<forensics::ArtifactRecord>& records) {
  std::vector<std::string> ids;
  for (const forensics::ArtifactRecord& r : records) ids.push_back(r.record_id);
  return ids;
}

}  // namespace corvantix::testing
