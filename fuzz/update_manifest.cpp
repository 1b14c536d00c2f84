// The update manifest "latest.json" from the product's web site, and what the check
// takes from it: the version comparison and the asset's name made safe as a file name.
// A name made safe holds no reserved or control character and is never empty.
#include <string>

#include "core/text.h"
#include "fuzz_input.h"
#include "update/allowed_hosts.h"
#include "update/manifest.h"
#include "update/version.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto manifest = update::read_latest_manifest(fuzzing::as_text(data, size));
  if (!manifest) return 0;
  (void)update::is_newer_version(manifest->version, "0.5.1");
  std::string_view version = manifest->version;
  if (version.starts_with('v')) version.remove_prefix(1);
  if (auto parsed = update::parse_semver(version)) {
    if (update::compare_semver(*parsed, *parsed) != 0)
      fuzzing::fail("a version unequal to itself", version);
  }
  if (const update::ManifestAsset* asset = update::chosen_asset(*manifest)) {
    const std::string name = update::sanitize_asset_name(asset->name);
    if (name.empty() || !is_valid_utf8(name)) fuzzing::fail("a bad file name", asset->name, name);
    for (char c : name) {
      if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos ||
          static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        fuzzing::fail("a reserved character kept", asset->name, name);
      }
    }
  }
  return 0;
}
