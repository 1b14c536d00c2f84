#pragma once
// The update manifest "latest.json": strict where a value is present (a wrong type
// makes the whole manifest unreadable), lenient about keys it does not know.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace corvantix::update {

struct ManifestAsset {
  std::string name;
  std::string url;
  std::string sha256;  // read and not used: the checksum file beside the asset decides
};

struct ManifestAssets {
  std::optional<ManifestAsset> msi;  // absent or null: no such asset
  std::optional<ManifestAsset> setup;
  std::optional<ManifestAsset> portable;
};

struct LatestManifest {
  std::string version;
  std::string tag;
  std::string published_at;
  std::string html_url;
  std::string notes;
  ManifestAssets assets;
  std::uint32_t schema = 0;
};

// One JSON value and only white space after it; the reader's message on failure.
Result<LatestManifest> read_latest_manifest(std::string_view text);

// The first of msi, setup and portable that is present (presence alone decides).
const ManifestAsset* chosen_asset(const LatestManifest& manifest);

}  // namespace corvantix::update
