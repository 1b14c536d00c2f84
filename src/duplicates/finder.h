#pragma once
// The duplicate finder: below the folders the user picked, files with identical content
// in groups, the groups that waste the most space first. It only reads. One walk per
// root collects the candidates; the stages of modules/duplicate_stages.h (size, sample
// fingerprint, whole-content SHA-256) narrow them; hard links to one file are folded
// into one entry after the digest. Two caps bound the work: `maxFiles` candidates and
// 5,000 groups.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "modules/duplicate_stages.h"
#include "platform/context.h"
#include "platform/hashing.h"
#include "wire/record.h"

namespace corvantix::duplicates {

inline constexpr std::uint64_t kDefaultMinSizeBytes = 1'048'576;
inline constexpr std::uint64_t kDefaultMaxFiles = 250'000;
inline constexpr std::uint64_t kSmallestMaxFiles = 1'000;
inline constexpr std::size_t kMostGroups = 5'000;

// As the page sends it; absent values stay absent, find_duplicates applies the defaults.
struct ScanOptions {
  std::vector<std::string> roots;
  std::optional<std::uint64_t> min_size_bytes;
  std::optional<std::uint64_t> max_files;
  std::optional<std::vector<std::string>> extensions;
  std::optional<bool> include_hidden;
  bool operator==(const ScanOptions&) const = default;
};

struct DuplicateFile {
  std::string path;  // display form
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;  // Unix seconds; none before 1970
  std::optional<std::int64_t> created;
  bool is_network = false;
  std::vector<std::string> hard_link_paths;  // the other links to this file, in byte order
  bool operator==(const DuplicateFile&) const = default;
};

struct DuplicateGroup {
  std::string group_id;
  std::uint64_t size_each = 0;
  std::uint64_t redundant_bytes = 0;
  std::vector<DuplicateFile> files;  // newest first
  bool any_network = false;
  // The SHA-256 of every copy's content, which deletion compares; not on the wire.
  std::optional<platform::Sha256Digest> digest;
};

struct SkippedRoot {
  std::string root;    // as given, white space trimmed
  std::string reason;  // "path not found", "not a directory", "covered by another root"
  bool operator==(const SkippedRoot&) const = default;
};

struct DuplicateScanResult {
  std::vector<DuplicateGroup> groups;
  std::vector<std::string> roots_scanned;
  std::vector<SkippedRoot> roots_skipped;
  std::uint64_t files_visited = 0;
  std::uint64_t files_hashed = 0;
  std::uint64_t errors = 0;
  std::uint64_t elapsed_ms = 0;
  bool capped = false;
  bool group_cap_reached = false;
};

// The accepted roots and the refused ones, in the order the rules give (before the
// final sort of the refusals).
struct RootSelection {
  struct Accepted {
    std::string resolved;  // as the walk starts from it
    std::string key;       // path_key of the display form, trailing "\" removed
  };
  std::vector<Accepted> accepted;
  std::vector<SkippedRoot> skipped;
};
RootSelection select_roots(const platform::Context& ctx, const std::vector<std::string>& roots);

// The extension list as the filter compares it: leading dots removed, ASCII lower case.
std::vector<std::string> prepared_extensions(const std::vector<std::string>& entries);
// The file name's extension matches one of `prepared` (none at all for ".jpg").
bool extension_matches(std::string_view file_name, const std::vector<std::string>& prepared);

// A file time as whole Unix seconds, rounded down; none before 1970.
std::optional<std::int64_t> unix_seconds(platform::FileTime time);

// Never fails: every problem is counted or recorded in the result.
DuplicateScanResult find_duplicates(const platform::Context& ctx, const ScanOptions& options);
DuplicateScanResult find_duplicates(const platform::Context& ctx, const ScanOptions& options,
                                    const FileChunkReader& reader);

}  // namespace corvantix::duplicates

namespace corvantix::wire {

template <>
struct Record<duplicates::ScanOptions> {
  static constexpr std::string_view name = "ScanOptions";
  static constexpr auto fields =
      std::make_tuple(field("roots", &duplicates::ScanOptions::roots),
                      field("minSizeBytes", &duplicates::ScanOptions::min_size_bytes),
                      field("maxFiles", &duplicates::ScanOptions::max_files),
                      field("extensions", &duplicates::ScanOptions::extensions),
                      field("includeHidden", &duplicates::ScanOptions::include_hidden));
};

template <>
struct Record<duplicates::DuplicateFile> {
  static constexpr std::string_view name = "DuplicateFile";
  static constexpr auto fields =
      std::make_tuple(field("path", &duplicates::DuplicateFile::path),
                      field("size", &duplicates::DuplicateFile::size),
                      field("modified", &duplicates::DuplicateFile::modified),
                      field("created", &duplicates::DuplicateFile::created),
                      field("isNetwork", &duplicates::DuplicateFile::is_network),
                      field("hardLinkPaths", &duplicates::DuplicateFile::hard_link_paths));
};

template <>
struct Record<duplicates::DuplicateGroup> {
  static constexpr std::string_view name = "DuplicateGroup";
  static constexpr auto fields =
      std::make_tuple(field("groupId", &duplicates::DuplicateGroup::group_id),
                      field("sizeEach", &duplicates::DuplicateGroup::size_each),
                      field("redundantBytes", &duplicates::DuplicateGroup::redundant_bytes),
                      field("files", &duplicates::DuplicateGroup::files),
                      field("anyNetwork", &duplicates::DuplicateGroup::any_network));
};

template <>
struct Record<duplicates::SkippedRoot> {
  static constexpr std::string_view name = "SkippedRoot";
  static constexpr auto fields = std::make_tuple(field("root", &duplicates::SkippedRoot::root),
                                                 field("reason", &duplicates::SkippedRoot::reason));
};

template <>
struct Record<duplicates::DuplicateScanResult> {
  static constexpr std::string_view name = "DuplicateScanResult";
  static constexpr auto fields = std::make_tuple(
      field("groups", &duplicates::DuplicateScanResult::groups),
      field("rootsScanned", &duplicates::DuplicateScanResult::roots_scanned),
      field("rootsSkipped", &duplicates::DuplicateScanResult::roots_skipped),
      field("filesVisited", &duplicates::DuplicateScanResult::files_visited),
      field("filesHashed", &duplicates::DuplicateScanResult::files_hashed),
      field("errors", &duplicates::DuplicateScanResult::errors),
      field("elapsedMs", &duplicates::DuplicateScanResult::elapsed_ms),
      field("capped", &duplicates::DuplicateScanResult::capped),
      field("groupCapReached", &duplicates::DuplicateScanResult::group_cap_reached));
};

}  // namespace corvantix::wire
