/*
 * Turns a request path into a list of candidate keys and serves the first one that is found and
 * decompresses.
 */
#include "embed/asset_server.h"

#include <algorithm>
#include <array>

#include "embed/brotli_decode.h"
#include "embed/media_type.h"
#include "embed/percent_decode.h"

namespace corvantix::embed {

Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  // Decoded after the slash was dropped, so a trailing "%2F" stays in the path.
  std::string path = percent_decode(request_path);
  if (path.empty()) path = "index.html";

  std::string key = "/";
  // "//a" becomes "/a". A path of slashes alone gives npos, which min() clamps because append()
  // throws beyond the end.
  key.append(path, std::min(path.find_first_not_of('/'), path.size()));
  const std::array<std::string, 4> candidates = {key, key + ".html", key + "/index.html",
                                                 "/index.html"};
  for (const std::string& candidate : candidates) {
    const AssetEntry* entry = find_asset(table, candidate);
    if (entry == nullptr) continue;
    // An entry that does not decompress counts as missing: the next candidate is tried.
    if (auto bytes = brotli_decompress(entry->data)) {
      // Typed by the entry found: "/missing.png" answered with "/index.html" is text/html.
      return ServedAsset{std::move(*bytes), media_type_for(entry->key)};
    }
  }
  return make_error("asset not found: " + path);
}

}  // namespace corvantix::embed
