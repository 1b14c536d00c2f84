#pragma once
// The verified download: the asset streamed into the temporary folder, its SHA-256
// read back from the file and compared with the checksum file published beside it.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/context.h"
#include "platform/http.h"
#include "update/update_settings.h"
#include "update/verified_downloads.h"

namespace corvantix::update {

inline constexpr std::uint64_t kAssetCap = 268435456;
inline constexpr std::size_t kPieceSize = 65536;
inline constexpr std::size_t kChecksumReadLimit = 4096;
inline constexpr std::string_view kDownloadPrefix = "corvantix-update-";

struct UpdateDownloadResult {
  bool ok = false;
  std::string local_path;
  std::uint64_t bytes = 0;
  std::string message;
  bool verified = false;
  std::string sha256;
};

struct DownloadEnv {
  const platform::Context& ctx;
  const platform::HttpClient& http;
  const UpdateSettings& settings;
  VerifiedDownloads& verified;
  std::uint32_t pid;
};

UpdateDownloadResult download_update_asset(const DownloadEnv& env, const std::string& asset_url,
                                           const std::string& asset_name,
                                           const std::string& expected_sha256_url);

// The expected digest (64 lower-case hexadecimal digits) or the failure text.
Result<std::string> fetch_expected_sha256(const platform::HttpClient& http,
                                          const UpdateSettings& settings, const std::string& url);

// The first 64-digit hexadecimal token of a checksum file's first 4,096 bytes, lower
// case, skipping blank lines and "#" comments.
Result<std::string> read_expected_sha256(std::string_view head);

// SHA-256 of a file read in 64 KiB pieces, as lower-case hexadecimal.
Result<std::string> sha256_of_file(const platform::Context& ctx, const platform::ReadHandle& file);

UpdateDownloadResult failed_download(std::string message);
std::string encode_download_result(const UpdateDownloadResult& result);

}  // namespace corvantix::update
