#pragma once
// The update check: one GET of the manifest, the asset choice and the version
// comparison. Every failure is a result with the failure text in `notes`.
#include <string>

#include "platform/http.h"
#include "update/update_settings.h"

namespace corvantix::update {

struct UpdateCheckResult {
  bool available = false;
  std::string latest_version;
  std::string current_version;
  std::string notes;
  std::string published_at;
  std::string asset_url;
  std::string asset_name;
  std::string html_url;
  std::string expected_sha256_url;
};

UpdateCheckResult check_update(const platform::HttpClient& http, const UpdateSettings& settings);

// What the check answers after a failure with this text.
UpdateCheckResult failed_check(std::string notes);

std::string encode_check_result(const UpdateCheckResult& result);

}  // namespace corvantix::update
