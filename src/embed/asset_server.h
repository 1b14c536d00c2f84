#pragma once
// Answers the web view's requests for the page's own files from an embedded table.
#include <string>
#include <string_view>

#include "core/result.h"
#include "embed/asset_table.h"

namespace corvantix::embed {

struct ServedAsset {
  std::string bytes;            // decompressed, a fresh buffer per request
  std::string_view media_type;  // by the extension of the key that was served
};

// `request_path` is the path of the request, without query or fragment. One trailing
// "/" is dropped, the rest percent-decoded (empty means "index.html") and given exactly
// one leading "/". The first of key, key + ".html", key + "/index.html" and
// "/index.html" that is present and decompresses is served; otherwise the error is
// "asset not found: " and the decoded path.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace corvantix::embed
