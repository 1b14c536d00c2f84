/*
 * Streams an asset to disk, hashes the stored file and compares the digest with the published
 * checksum. There are three outcomes: ok false, where any file already begun is removed if
 * possible; ok true but verified false, when no usable checksum was found; and both true on a
 * match. Only a match is entered in env.verified, which launch_installer consults, so an
 * unverified download stays on disk but cannot be started through it.
 */
#include "update/update_download.h"

#include <algorithm>
#include <memory>

#include "core/text.h"
#include "core/unicode_class.h"
#include "core/winpath.h"
#include "platform/hashing.h"
#include "update/allowed_hosts.h"
#include "update/update_fetch.h"
#include "wire/record.h"

template <>
struct corvantix::wire::Record<corvantix::update::UpdateDownloadResult> {
  using R = corvantix::update::UpdateDownloadResult;
  static constexpr std::string_view name = "UpdateDownloadResult";
  static constexpr auto fields = std::make_tuple(
      field("ok", &R::ok), field("localPath", &R::local_path), field("bytes", &R::bytes),
      field("message", &R::message), field("verified", &R::verified), field("sha256", &R::sha256));
};

namespace corvantix::update {

namespace {

// A SHA-256 digest is 32 bytes, hence 64 digits. Either case passes because read_expected_sha256
// lower-cases what it returns.
bool is_sha256_token(std::string_view token) {
  return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// The white-space separated tokens of one line, as byte ranges of it.
std::vector<std::string> tokens_of(std::string_view line) {
  std::vector<std::string> tokens;
  std::string current;
  for (char32_t c : chars_to_vec(line)) {
    if (is_white_space(c)) {
      // The empty test swallows runs of white space. The clear that follows is needed because a
      // moved-from string has unspecified contents.
      if (!current.empty()) tokens.push_back(std::move(current));
      current.clear();
    } else {
      append_utf8(current, c);
    }
  }
  // The last token has no white space after it to trigger the push in the loop.
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

// Used once the file exists, so that a partial or mismatched download is not left behind. A failed
// removal is ignored and the original message is kept.
UpdateDownloadResult fail_and_remove(const platform::Context& ctx, const std::string& path,
                                     std::string message) {
  (void)ctx.fs->remove_file(path);
  return failed_download(std::move(message));
}

}  // namespace

UpdateDownloadResult failed_download(std::string message) {
  UpdateDownloadResult result;
  result.message = std::move(message);
  return result;
}

std::string encode_download_result(const UpdateDownloadResult& result) {
  return wire::encode(result);
}

Result<std::string> read_expected_sha256(std::string_view head) {
  // The limit holds for direct callers too. A cut inside a multi-byte character makes the UTF-8
  // check below fail.
  head = head.substr(0, kChecksumReadLimit);
  if (!is_valid_utf8(head)) {
    return make_error("checksum read failed: stream did not contain valid UTF-8");
  }
  for (const std::string& raw : split_collect(head, '\n')) {
    const std::string line = trim_unicode(raw);
    if (line.empty() || line.starts_with('#')) continue;
    // Tokens that are not digests are passed over, so both "<digest>  app.msi" and "SHA256
    // (app.msi) = <digest>" work. The first match in the file wins, whatever file name stands
    // beside it.
    for (const std::string& token : tokens_of(line)) {
      if (is_sha256_token(token)) return ascii_lower(token);
    }
  }
  return make_error("checksum file contained no valid SHA-256 digest");
}

Result<std::string> fetch_expected_sha256(const platform::HttpClient& http,
                                          const UpdateSettings& settings, const std::string& url) {
  // fetch_following_redirects compares only redirect targets with the list, so the first address
  // has to be checked here.
  if (!is_allowed_download_url(url, settings.allowed_hosts)) {
    return make_error("rejected non-GitHub checksum URL: " + url);
  }
  FetchRequest request;
  request.url = url;
  request.headers = {{"User-Agent", updater_user_agent()}};
  request.deadline = settings.checksum_deadline;
  request.connect_timeout = settings.connect_timeout;
  request.allowed_hosts = &settings.allowed_hosts;
  Result<Fetched> fetched = fetch_following_redirects(http, request);
  if (!fetched) return make_error("checksum download failed: " + fetched.error());
  if (fetched->exchange->status() >= 400) {
    return make_error("checksum download failed: " + status_failure(*fetched));
  }
  std::string head;
  // One read may return less than was asked for, so the loop goes on until the limit or an empty
  // piece, which marks the end. A longer body is cut at the limit, not refused.
  while (head.size() < kChecksumReadLimit) {
    Result<std::string> piece = fetched->exchange->read(kChecksumReadLimit - head.size());
    if (!piece) return make_error("checksum read failed: " + piece.error());
    if (piece->empty()) break;
    head += *piece;
  }
  return read_expected_sha256(head);
}

// Works on an open handle so that launch_installer can hash through the very handle it holds. The
// offset advances by the bytes actually returned, so short reads leave no gaps, and memory use
// stays at about one piece whatever the file size.
Result<std::string> sha256_of_file(const platform::Context& ctx, const platform::ReadHandle& file) {
  std::unique_ptr<platform::Sha256> hash = ctx.hashing->sha256();
  for (std::uint64_t offset = 0;;) {
    Result<std::string> piece = file.read_at(offset, kPieceSize);
    if (!piece) return std::move(piece).take_error();
    if (piece->empty()) break;
    hash->update(*piece);
    offset += piece->size();
  }
  return platform::to_hex(hash->finish());
}

UpdateDownloadResult download_update_asset(const DownloadEnv& env, const std::string& asset_url,
                                           const std::string& asset_name,
                                           const std::string& expected_sha256_url) {
  const UpdateSettings& settings = env.settings;
  if (!is_allowed_download_url(asset_url, settings.allowed_hosts)) {
    return failed_download("rejected non-GitHub asset URL: " + asset_url);
  }
  // Process 4120 and "Setup.msi" give "corvantix-update-4120-Setup.msi". owner_of in the stale
  // clean-up parses this layout, so the two must change together.
  const std::string file_name = std::string(kDownloadPrefix) + std::to_string(env.pid) + "-" +
                                sanitize_asset_name(asset_name);
  const std::optional<std::string> temp = env.ctx.folders->path(platform::KnownFolder::Temp);
  const std::string path = temp ? winpath::join(*temp, file_name) : file_name;

  FetchRequest request;
  request.url = asset_url;
  request.headers = {{"User-Agent", updater_user_agent()}};
  request.deadline = settings.asset_deadline;
  request.connect_timeout = settings.connect_timeout;
  request.allowed_hosts = &settings.allowed_hosts;
  Result<Fetched> fetched = fetch_following_redirects(env.http, request);
  if (!fetched) return failed_download("Network error: " + fetched.error());
  if (fetched->exchange->status() >= 400) {
    return failed_download("Network error: " + status_failure(*fetched));
  }

  // Whatever was verified under this name before is about to be replaced.
  env.verified.forget(path);
  // Without a temporary folder, path is only the bare file name; stopping here keeps the download
  // out of the current directory.
  if (!temp) return failed_download("Cannot create " + path + ": the temporary folder is unknown");
  // Starting from an empty file discards older content under the same name, which the appends
  // below would otherwise extend. It also leaves a file to hash when the body is empty.
  if (Status created = env.ctx.fs->write_file(path, ""); !created) {
    return failed_download("Cannot create " + path + ": " + created.error());
  }
  std::uint64_t total = 0;
  for (;;) {
    Result<std::string> piece = fetched->exchange->read(kPieceSize);
    if (!piece) return fail_and_remove(env.ctx, path, "Read error: " + piece.error());
    if (piece->empty()) break;
    total += piece->size();
    // The test comes before the append, so the file never grows past the cap: exactly 268435456
    // bytes pass, one more fails.
    if (total > kAssetCap) {
      return fail_and_remove(env.ctx, path,
                             "Asset exceeds " + std::to_string(kAssetCap) + " bytes cap");
    }
    if (Status written = env.ctx.fs->append_file(path, *piece); !written) {
      return fail_and_remove(env.ctx, path, "Write error: " + written.error());
    }
  }
  // The response is finished with, so it is not held open during hashing and the checksum request.
  fetched->exchange.reset();

  // The lambda closes the read handle before anything below may remove the file; on Windows an
  // open handle can block deletion.
  Result<std::string> digest = [&]() -> Result<std::string> {
    Result<std::unique_ptr<platform::ReadHandle>> file = env.ctx.fs->open_read(path);
    if (!file) return std::move(file).take_error();
    return sha256_of_file(env.ctx, **file);
  }();
  if (!digest) return fail_and_remove(env.ctx, path, "hash failed: " + digest.error());

  UpdateDownloadResult result;
  result.ok = true;
  result.local_path = path;
  result.bytes = total;
  result.sha256 = *digest;
  const std::string downloaded = "Downloaded " + std::to_string(total) + " bytes (";
  // The file is kept and ok stays true, but nothing is remembered, so launch_installer would
  // answer "Installer not verified".
  if (expected_sha256_url.empty()) {
    result.message = downloaded + "no checksum published)";
    return result;
  }
  Result<std::string> expected = fetch_expected_sha256(env.http, settings, expected_sha256_url);
  // A checksum that cannot be had says nothing against the file, so it is kept as unverified, and
  // the reason goes inside the brackets of the message.
  if (!expected) {
    result.message = downloaded + expected.error() + ")";
    return result;
  }
  // Both digests are lower-case hexadecimal, so a plain string comparison is enough.
  if (*expected != *digest) {
    return fail_and_remove(env.ctx, path,
                           "SHA-256 mismatch: expected " + *expected + " got " + *digest);
  }
  result.verified = true;
  result.message = downloaded + "verified SHA-256)";
  // The key is the exact path string also returned in local_path; another spelling of the same
  // path would not be found by digest_of.
  env.verified.remember(path, *digest);
  return result;
}

}  // namespace corvantix::update
