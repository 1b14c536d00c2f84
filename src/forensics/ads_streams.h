#pragma once
// What the alternate-data-stream scanner reads from outside: the JSON its PowerShell
// script prints (one object, an array of objects, or nothing) and the text of a
// Zone.Identifier stream. Pure functions of texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace corvantix::forensics {

// One stream as the script prints it: {"FileName": ..., "Stream": ..., "Length": ...}.
struct StreamEntry {
  std::string file_name;
  std::string stream;
  std::int64_t length = 0;
  friend bool operator==(const StreamEntry&, const StreamEntry&) = default;
};

// One object: any key order, a repeated member refused ("duplicate field `...`"), other
// keys skipped, FileName and Stream required, Length a JSON integer of signed 64 bits
// (0 when absent). Only white space may follow.
Result<StreamEntry> deserialize_stream_entry(std::string_view json);

// The script's whole output, a leading byte-order mark and surrounding white space
// removed: empty gives no entries;
// else an array of entries, failing that one entry; the error is "parse json: " and the
// reader's message of the second attempt.
Result<std::vector<StreamEntry>> parse_stream_listing(std::string_view output);

// "::$DATA" or ":$DATA" in any ASCII case, surrounding white space ignored.
bool is_main_data_stream(std::string_view stream);
// ":Zone.Identifier" or "Zone.Identifier" in any ASCII case.
bool is_zone_identifier_stream(std::string_view stream);
// The text after the first "ZoneId=" line as a signed decimal; none when it does not
// parse (later lines are not looked at) or there is no such line.
std::optional<std::int64_t> parse_zone_id(std::string_view content);
// The first non-empty value of a "key=" line.
std::optional<std::string> find_zone_value(std::string_view content, std::string_view key);

// The script PowerShell runs with -ListFile: reads the list as UTF-8 and prints UTF-8
// (generated at build time from src/forensics/scripts/ads_streams.ps1 by
// cmake/embedded_scripts.cmake). Each path of the list is a -LiteralPath, never script text.
std::string_view ads_streams_script();
// The same text, as the collector writes it into its temporary script file.
extern const std::string_view kAdsScript;

}  // namespace corvantix::forensics
