#pragma once
// The folder-scope check of the collectors that walk a folder the user names, and the
// entry test every forensic folder walk applies. Both only read file-system metadata
// and the environment, at the moment of the call.
//
//   check_path_scope(ctx, "C:\\Users\\ann\\Downloads")  -> "\\\\?\\C:\\Users\\ann\\Downloads"
//   check_path_scope(ctx, "C:\\Windows\\Temp")          -> refusal "system root and its
//                                                         subdirectories are not allowed:
//                                                         C:\\Windows\\Temp"
//
// A caller that walks turns a refusal into its own error: the scanners fail the read
// with ForensicError::invalid_request("invalid root: " + refusal.display()).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/context.h"
#include "platform/file_system.h"

namespace corvantix::forensics {

inline constexpr std::size_t kMaxScopePathBytes = 32768;

struct PathScopeError {
  enum class Kind : std::uint8_t {
    empty,            // "path is empty"
    too_long,         // "path too long: {} bytes (max 32768)" (the byte length)
    nul_byte,         // "path contains NUL byte"
    network_share,    // "UNC paths are not allowed for forensic walks"
    drive_root,       // "drive root ({}) is too broad; choose a subdirectory"
    system_folder,    // "system root and its subdirectories are not allowed: {}"
    program_folder,   // "Program Files / ProgramData are not allowed: {}"
    outside_profile,  // "path is not within the user profile: {}"
    link,             // "path is a reparse point or symlink: {}"
    missing,          // "path does not exist: {}"
    not_a_folder,     // "path is not a directory: {}"
    unresolvable,     // "could not canonicalize path: {}" (a path, ": ", the system's text)
  };
  Kind kind;
  // The display path, the path text received, or the byte length in decimal.
  std::string payload;

  std::string display() const;
  friend bool operator==(const PathScopeError&, const PathScopeError&) = default;
};

// The canonical folder path (extended-length form) or the first refusal.
class PathScopeResult {
 public:
  PathScopeResult(std::string canonical) : v_(std::move(canonical)) {}  // NOLINT: implicit
  PathScopeResult(PathScopeError error) : v_(std::move(error)) {}       // NOLINT: implicit
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const std::string& path() const { return std::get<0>(v_); }
  const PathScopeError& error() const { return std::get<1>(v_); }

 private:
  std::variant<std::string, PathScopeError> v_;
};

// Refuses folders that are too broad, belong to the system or the programs, lie
// outside the profile (USERPROFILE), sit on another machine or are no real folder;
// otherwise answers the final path of the opened folder ("\\?\C:\..."). Reads
// SystemRoot (windir when unset), ProgramFiles, ProgramFiles(x86), ProgramData and
// USERPROFILE at every call. The tests run in a fixed order; the first refusal wins.
PathScopeResult check_path_scope(const platform::Context& ctx, std::string_view path);

// The final path of what `path` opens (links and junctions followed) in the extended
// form the system reports for a handle: "\\?\C:\x" or "\\?\UNC\server\share\x". The
// file-system port's canonical() is that path with the prefix taken off (Win32 asks
// GetFinalPathNameByHandleW; the stand-in maps the host's real path back to its drive);
// this puts it back.
Result<std::string> final_folder_path(const platform::FileSystem& fs, const std::string& path);

// The display form of a final path: "\\?\UNC\s\x" -> "\\s\x", "\\?\C:\x" -> "C:\x".
std::string display_path(std::string_view final_path);

// True for an entry a folder walk must pass over: a symbolic link or junction (a
// name-surrogate reparse point), or anything carrying the reparse-point attribute.
bool is_link_or_reparse_point(const platform::FileInfo& entry);

}  // namespace corvantix::forensics
