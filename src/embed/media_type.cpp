/*
 * Maps the extension of a key's last path segment to a media type, with a generic type as
 * fallback.
 */
#include "embed/media_type.h"

#include "core/text.h"

namespace corvantix::embed {

std::string_view media_type_for(std::string_view key) {
  struct Known {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Known kKnown[] = {
      {"html", "text/html"},    {"js", "text/javascript"}, {"css", "text/css"},
      {"svg", "image/svg+xml"}, {"png", "image/png"},
  };
  // Without a slash, npos + 1 wraps to 0 and the whole key is the name.
  const std::string_view name = key.substr(key.find_last_of('/') + 1);
  const auto dot = name.find_last_of('.');
  // A leading dot starts no extension, so "/.png" gets the fallback.
  if (dot != std::string_view::npos && dot > 0) {
    const std::string_view extension = name.substr(dot + 1);
    for (const Known& k : kKnown) {
      if (eq_ignore_ascii_case(extension, k.extension)) return k.type;
    }
  }
  return "application/octet-stream";
}

}  // namespace corvantix::embed
