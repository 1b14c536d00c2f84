#pragma once
// The one question asked before any file or folder goes to the Recycle Bin: may this
// path be removed at all? Refused are Windows, program folders, the frame of the user
// profile, network shares, cloud-synced folders and links, and paths whose text could
// name any of these in another spelling.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/context.h"

namespace corvantix::cleanup {

struct PathRefusal {
  enum Kind {
    Empty,
    DriveRoot,
    UnderSystemRoot,
    UnderProgramFolders,
    CriticalProfileFolder,
    NetworkPath,
    ReparsePoint,
    CloudSynced,  // `provider` names the client
    // Resolved against a current folder or drive, so the text alone does not say what
    // it names: "Windows\System32", "C:Windows", "\Windows".
    RelativePath,
    // A "\\?\" form other than a plain drive path ("\\?\Volume{...}\", "\\?\GLOBALROOT\").
    DevicePath,
  };
  PathRefusal(Kind kind = Empty, std::string_view provider = {})  // NOLINT: implicit on purpose
      : kind(kind), provider(provider) {}

  Kind kind;
  std::string_view provider;

  bool operator==(const PathRefusal&) const = default;
};

// "refused: ..." as the user reads it.
std::string path_refusal_text(const PathRefusal& refusal);

// Asks the system whether the drive of an upper-case letter is a remote (network) drive.
using RemoteDriveQuery = std::function<bool(char upper_letter)>;

// What the check needs to know about the system, read afresh for every check.
struct DeletePathFacts {
  std::optional<std::string> system_root;        // "SystemRoot", else "windir"
  std::optional<std::string> program_files;      // "ProgramFiles"
  std::optional<std::string> program_files_x86;  // "ProgramFiles(x86)"
  std::optional<std::string> program_data;       // "ProgramData"
  // Whether the drive of an ASCII letter (either case) is remote; empty: none is.
  std::function<bool(char letter)> is_network_drive;
  // Whether the path is a link or other reparse point, a link at its end not followed;
  // empty when its attributes cannot be read.
  std::function<std::optional<bool>(const std::string& path)> is_reparse_point;
  // The path with every link on the way resolved; empty when it cannot be resolved.
  std::function<std::optional<std::string>(const std::string& path)> final_path;
};

// The facts of this system: the environment of `ctx` as it is now, its file system for
// links, and `remote` (through the process-wide drive-type answers) for drives.
DeletePathFacts delete_path_facts(const platform::Context& ctx, RemoteDriveQuery remote);

// No refusal, or the first refusal that holds for the path as given, for its
// normalised form ("." and ".." resolved, repeated separators and the dots and
// blanks Windows drops at the ends of names removed, a "\\?\" drive path as the plain
// one), or, for a path that is no link itself, for the place its links lead to.
std::optional<PathRefusal> check_delete_path(std::string_view path, const DeletePathFacts& facts);

// The answers of the system per drive letter, each asked once and kept for good: a
// drive mapped or unmapped later keeps its first answer.
class DriveTypeCache {
 public:
  bool is_remote(char upper_letter, const RemoteDriveQuery& ask);

 private:
  // Per letter: 0 not asked yet, 1 local, 2 remote. Read without a lock, as a scan's
  // check of what it offers asks for every item.
  std::atomic<std::uint8_t> remote_[26]{};
};

DriveTypeCache& drive_type_cache();

// True for an ASCII letter (either case) whose drive `ask` reports as remote, answered
// through the process-wide cache; any other character is false without asking.
bool is_network_drive(char letter, const RemoteDriveQuery& ask);

// The question for `ask` above put to the volumes port of `ctx` (no drive is remote when
// the context has none).
RemoteDriveQuery remote_drive_query(const platform::Context& ctx);

}  // namespace corvantix::cleanup
