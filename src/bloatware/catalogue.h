#pragma once
// The fixed catalogue of pre-installed apps the program offers to remove: Store packages
// ("appx", known by their package family name) and makers' desktop programs ("winget",
// known by a fragment of their display name among the installed programs; despite the
// word, winget itself is never used).
#include <span>
#include <string_view>

namespace corvantix::bloatware {

inline constexpr std::string_view kKindAppx = "appx";
inline constexpr std::string_view kKindWinget = "winget";

struct BloatwareDef {
  std::string_view id;  // stable: the commands' and the worker task's argument
  std::string_view display_name;
  std::string_view category;
  std::string_view kind;
  std::string_view identifier;      // family name (appx) or display-name fragment (winget)
  std::string_view aggressiveness;  // for the page's profiles; the back-end ignores it
  std::string_view note;
};

// The rows in listing order.
std::span<const BloatwareDef> bloatware_catalogue();

}  // namespace corvantix::bloatware
