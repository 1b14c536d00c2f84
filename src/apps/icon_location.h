#pragma once
// Icon locations as the Uninstall keys and shortcuts write them: a path, optionally
// quoted, optionally followed by a comma and an icon index, or a command line whose
// switches follow the path.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/context.h"

namespace corvantix::apps {

struct IconLocation {
  std::string path;
  std::int32_t index = 0;
  bool operator==(const IconLocation&) const = default;
};

// The path and index as written: a quoted path ends at its closing quote (what follows
// is ignored, an index included); an unquoted one is cut before the first space that
// introduces a "-" or "/" switch; ",<signed 32-bit number>" at the end is the index.
IconLocation split_icon_location(std::string_view text);

// split_icon_location with "~" and %NAME% of a non-empty path expanded.
IconLocation parse_icon_location(const platform::Context& ctx, std::string_view text);

}  // namespace corvantix::apps
