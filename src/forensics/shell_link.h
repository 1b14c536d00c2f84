#pragma once
// A reader of the Shell Link (.lnk) binary format: one whole file image in memory to
// a ShellLink, or the first problem met as a ShellLinkError. It opens no file, keeps no
// state and never reads outside the image; every integer is little-endian.
//
// Read: the header (flags, attributes, the three FILETIMEs, the target size), the
// LinkInfo (volume serial, drive type and label, local base path, common path suffix,
// ANSI or Unicode), the five StringData strings in either width, and of the ExtraData
// only the TrackerDataBlock (machine id and the two Droid GUIDs). The target ID list,
// the network link, icon index, show command and hot key are stepped over unread.
//
// Texts: byte strings are taken as UTF-8 with every invalid sequence as U+FFFD (no code
// page is applied); UTF-16 strings are little-endian with unpaired surrogates as U+FFFD.
// Used by the shortcut collector and by whatever else holds a .lnk's bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "forensics/forensic_time.h"

namespace corvantix::forensics {

inline constexpr std::size_t kShellLinkHeaderSize = 76;
inline constexpr std::size_t kMaxShellLinkBytes = 4194304;  // 4 MiB

struct DriveType {
  enum class Kind : std::uint8_t {
    unknown,
    no_root_dir,
    removable,
    fixed,
    remote,
    cdrom,
    ramdisk,
    other
  };
  Kind kind = Kind::unknown;
  std::uint32_t raw = 0;  // the value read (kept for `other`)
  // "unknown", "no-root-dir", "removable", "fixed", "remote", "cdrom", "ramdisk", "other".
  std::string_view text() const;
  static DriveType from_raw(std::uint32_t value);
  friend bool operator==(const DriveType&, const DriveType&) = default;
};

// Members are absent rather than empty unless said otherwise.
struct ShellLink {
  std::uint32_t link_flags = 0;
  std::uint32_t file_attributes = 0;
  // Absent for a FILETIME before 1970-01-01 (zero included).
  std::optional<UtcTime> creation_time;
  std::optional<UtcTime> access_time;
  std::optional<UtcTime> write_time;
  std::uint32_t target_size = 0;
  // LinkInfo: the Unicode form replaces the byte form when present and not empty; an
  // empty text counts as absent.
  std::optional<std::string> local_base_path;
  std::optional<std::string> common_path_suffix;
  std::optional<std::string> volume_label;  // absent when empty
  std::optional<DriveType> drive_type;      // present exactly when the VolumeID was read
  std::optional<std::uint32_t> drive_serial_number;
  // StringData: present (possibly empty) when its flag is set.
  std::optional<std::string> name;
  std::optional<std::string> relative_path;
  std::optional<std::string> working_dir;
  std::optional<std::string> arguments;
  std::optional<std::string> icon_location;
  // TrackerDataBlock of at least 96 bytes; the machine id may be present and empty, the
  // GUIDs are "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper case.
  std::optional<std::string> machine_id;
  std::optional<std::string> droid_volume_id;
  std::optional<std::string> droid_file_id;
  friend bool operator==(const ShellLink&, const ShellLink&) = default;
};

struct ShellLinkError {
  enum class Kind : std::uint8_t {
    too_small,            // "file too small to be a Shell Link: {a} bytes"
    too_large,            // "file too large: {a} bytes (max 4194304)"
    bad_header_size,      // "invalid header size: {a} (expected 76)"
    bad_class_id,         // "invalid Shell Link CLSID"
    truncated,            // "truncated at offset {a} (need {b} bytes)"
    malformed_link_info,  // "malformed LinkInfo: size < 28"
  };
  Kind kind;
  std::uint64_t a = 0;  // image length, header size or offset
  std::uint64_t b = 0;  // bytes needed
  std::string display() const;
  friend bool operator==(const ShellLinkError&, const ShellLinkError&) = default;
};

class ShellLinkResult {
 public:
  ShellLinkResult(ShellLink link) : v_(std::move(link)) {}         // NOLINT: implicit
  ShellLinkResult(ShellLinkError error) : v_(std::move(error)) {}  // NOLINT: implicit
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const ShellLink& value() const { return std::get<0>(v_); }
  ShellLink& value() { return std::get<0>(v_); }
  const ShellLink* operator->() const { return &value(); }
  const ShellLinkError& error() const { return std::get<1>(v_); }

 private:
  std::variant<ShellLink, ShellLinkError> v_;
};

ShellLinkResult parse_shell_link(std::string_view image);

}  // namespace corvantix::forensics
