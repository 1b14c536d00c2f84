#pragma once
// The machine's user profiles with their last use, read through the Win32_UserProfile
// CIM class, and the deletion of one profile through the same class, so Windows removes
// the folder and its registry entry together. Which profiles count as old is the
// caller's choice.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::disk {

struct UserProfile {
  std::string user_name;
  std::string path;
  std::uint64_t size_bytes = 0;         // not measured
  std::optional<std::string> last_use;  // "yyyy-MM-dd HH:mm:ss", local time
  std::int64_t days_since_use = 0;      // 999 without a last use
  bool is_special = false;
  bool is_loaded = false;
  bool operator==(const UserProfile&) const = default;
};

// The environment variable that carries the profile path into the deletion script.
inline constexpr std::string_view kProfilePathVariable = "CORVANTIX_PROFILE_PATH";

// The listing script's output read: one object or an array of them; elements that lack
// a key or hold a value of the wrong kind are left out; anything else is no profile.
std::vector<UserProfile> parse_user_profiles(std::string_view output);

std::string user_profiles_script();
std::string remove_user_profile_script();

// Every profile in Windows' order; empty when PowerShell or the query fails.
std::vector<UserProfile> list_user_profiles(const platform::Context& ctx);

// Deletes the profile whose local path equals `path` (ignoring case). The script refuses
// a special profile, a loaded one, the current user's own, and one whose folder is a
// link (or lies below one), lies outside the profiles folder or inside another profile's
// folder, before it removes anything.
// The error is PowerShell's standard error text, or why PowerShell did not start.
Status remove_user_profile(const platform::Context& ctx, const std::string& path);

}  // namespace corvantix::disk

namespace corvantix::wire {

template <>
struct Record<disk::UserProfile> {
  using R = disk::UserProfile;
  static constexpr std::string_view name = "UserProfile";
  static constexpr bool refuse_repeated_keys = true;
  static constexpr auto fields = std::make_tuple(
      field("userName", &R::user_name), field("path", &R::path), field("sizeBytes", &R::size_bytes),
      field("lastUse", &R::last_use), field("daysSinceUse", &R::days_since_use),
      field("isSpecial", &R::is_special), field("isLoaded", &R::is_loaded));
};

}  // namespace corvantix::wire
