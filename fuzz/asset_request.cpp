// Request paths the web view asks of the page's own files: percent-decoded, then looked
// up in the embedded table's hash. Encoding every byte as "%XX" decodes back to it; a
// decoded path is never longer than the request; and every request is served, the page
// itself being the answer of last resort.
#include <string>

#include "embed/asset_server.h"
#include "embed/frontend_assets.h"
#include "embed/percent_decode.h"
#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path = fuzzing::as_text(data, size);
  const std::string decoded = embed::percent_decode(path);
  if (decoded.size() > path.size()) fuzzing::fail("decoding made the path longer", path, decoded);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : path) {
    encoded += '%';
    encoded += kHex[c >> 4];
    encoded += kHex[c & 15];
  }
  if (embed::percent_decode(encoded) != path)
    fuzzing::fail("%XX does not decode to its byte", path);
  auto served = embed::serve_asset(embed::frontend_assets(), path);
  if (!served) fuzzing::fail("a request left unanswered", path, served.error());
  if (served->media_type.empty()) fuzzing::fail("an asset without a media type", path);
  return 0;
}
