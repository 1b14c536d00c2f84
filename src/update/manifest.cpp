/*
 * Decodes the manifest text and picks the asset to offer. The Record specializations nest as the
 * structs do, so one decode_text call fills the version fields and the assets together. A caller
 * decodes first and hands the result to chosen_asset.
 */
#include "update/manifest.h"

#include "wire/record.h"

template <>
struct corvantix::wire::Record<corvantix::update::ManifestAsset> {
  using R = corvantix::update::ManifestAsset;
  static constexpr std::string_view name = "ManifestAsset";
  static constexpr auto fields = std::make_tuple(field("name", &R::name), field("url", &R::url),
                                                 defaulted_field("sha256", &R::sha256));
};

template <>
struct corvantix::wire::Record<corvantix::update::ManifestAssets> {
  using R = corvantix::update::ManifestAssets;
  static constexpr std::string_view name = "ManifestAssets";
  static constexpr auto fields = std::make_tuple(field("msi", &R::msi), field("setup", &R::setup),
                                                 field("portable", &R::portable));
};

template <>
struct corvantix::wire::Record<corvantix::update::LatestManifest> {
  using R = corvantix::update::LatestManifest;
  static constexpr std::string_view name = "LatestManifest";
  static constexpr auto fields = std::make_tuple(
      field("version", &R::version), defaulted_field("tag", &R::tag),
      defaulted_field("published_at", &R::published_at), defaulted_field("html_url", &R::html_url),
      defaulted_field("notes", &R::notes), field("assets", &R::assets),
      defaulted_field("schema", &R::schema));
};

namespace corvantix::update {

Result<LatestManifest> read_latest_manifest(std::string_view text) {
  return wire::decode_text<LatestManifest>(text);
}

// The pointer leads into the manifest passed in, so it must not outlive that object; it is null
// when all three assets are absent. With setup and portable present, setup wins even if its url is
// empty.
const ManifestAsset* chosen_asset(const LatestManifest& manifest) {
  for (const auto* asset :
       {&manifest.assets.msi, &manifest.assets.setup, &manifest.assets.portable}) {
    // One dereference gives the optional, which is tested for presence; the second gives the asset
    // inside it.
    if (*asset) return &**asset;
  }
  return nullptr;
}

}  // namespace corvantix::update
