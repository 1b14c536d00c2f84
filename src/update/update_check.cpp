/*
 * Fetches the manifest, decodes it and compares its version with kAppVersion, giving one
 * UpdateCheckResult. The steps run in a fixed order, from fetch and status through size-limited
 * body and JSON to asset and version, and the first that fails returns through failed_check.
 */
#include "update/update_check.h"

#include "update/manifest.h"
#include "update/update_fetch.h"
#include "update/version.h"
#include "wire/record.h"

template <>
struct corvantix::wire::Record<corvantix::update::UpdateCheckResult> {
  using R = corvantix::update::UpdateCheckResult;
  static constexpr std::string_view name = "UpdateCheckResult";
  static constexpr auto fields =
      std::make_tuple(field("available", &R::available), field("latestVersion", &R::latest_version),
                      field("currentVersion", &R::current_version), field("notes", &R::notes),
                      field("publishedAt", &R::published_at), field("assetUrl", &R::asset_url),
                      field("assetName", &R::asset_name), field("htmlUrl", &R::html_url),
                      field("expectedSha256Url", &R::expected_sha256_url));
};

namespace corvantix::update {

namespace {

// The manifest is small; anything far larger is not one.
constexpr std::size_t kManifestLimit = 1024 * 1024;

}  // namespace

// Leaves available false and the asset fields empty, so a failure cannot be taken for an offer,
// while the running version is still reported.
UpdateCheckResult failed_check(std::string notes) {
  UpdateCheckResult result;
  result.current_version = kAppVersion;
  result.notes = std::move(notes);
  return result;
}

UpdateCheckResult check_update(const platform::HttpClient& http, const UpdateSettings& settings) {
  FetchRequest request;
  request.url = settings.manifest_url;
  request.headers = {{"User-Agent", updater_user_agent()}, {"Accept", "application/json"}};
  request.deadline = settings.check_deadline;
  request.connect_timeout = settings.connect_timeout;
  // The list is borrowed, not copied, so the settings must outlive the fetch. It is applied to
  // redirect targets; the first address comes from the settings themselves.
  request.allowed_hosts = &settings.allowed_hosts;
  Result<Fetched> fetched = fetch_following_redirects(http, request);
  if (!fetched) return failed_check("Network error: " + fetched.error());
  const int status = fetched->exchange->status();
  // This has to precede the general test for 400 and above, or a manifest not yet published would
  // be reported as a network error.
  if (status == 404) return failed_check("No update manifest is available yet.");
  if (status >= 400) return failed_check("Network error: " + status_failure(*fetched));

  Result<std::string> body = platform::read_http_body(*fetched->exchange, kManifestLimit);
  if (!body) return failed_check("Bad manifest response: " + body.error());
  Result<LatestManifest> manifest = read_latest_manifest(*body);
  if (!manifest) {
    return failed_check("Bad manifest response: Failed to read JSON: " + manifest.error());
  }

  UpdateCheckResult result;
  result.current_version = kAppVersion;
  // This text is for display; the comparison below uses version. An empty tag with version "0.6.0"
  // shows "v0.6.0".
  result.latest_version = manifest->tag.empty() ? "v" + manifest->version : manifest->tag;
  result.notes = manifest->notes.empty() ? "(no release notes)" : manifest->notes;
  result.published_at = manifest->published_at;
  result.html_url = manifest->html_url;
  if (const ManifestAsset* asset = chosen_asset(*manifest)) {
    result.asset_url = asset->url;
    result.asset_name = asset->name;
    // The checksum address is the asset's plus a suffix, so "app.msi" leads to "app.msi.sha256".
    // Without the guard an empty url would yield a bare ".sha256".
    if (!asset->url.empty()) result.expected_sha256_url = asset->url + ".sha256";
  }
  // A newer version without an asset address is not offered, as there would be nothing to
  // download, yet latest_version still names it.
  result.available = is_newer_version(manifest->version, kAppVersion) && !result.asset_url.empty();
  return result;
}

std::string encode_check_result(const UpdateCheckResult& result) { return wire::encode(result); }

}  // namespace corvantix::update
