#pragma once
// Media type of an embedded file, by the extension of its key.
#include <string_view>

namespace corvantix::embed {

// "text/html", "text/javascript", "text/css", "image/svg+xml" or "image/png" for
// .html, .js, .css, .svg and .png (any letter case); "application/octet-stream" for
// every other name.
std::string_view media_type_for(std::string_view key);

}  // namespace corvantix::embed
