#pragma once
// What the updater is configured with: the build's settings, which tests (and the test
// driver) may replace for the whole process; the product never does.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvantix::update {

// The application's version, "0.5.1" in this release (the project version).
extern const char* const kAppVersion;

struct UpdateSettings {
  std::string manifest_url;                // HTTPS, path "/latest.json"
  std::vector<std::string> allowed_hosts;  // lower case, compared exactly
  // The limits on one exchange (redirects included).
  std::chrono::milliseconds check_deadline{10000};
  std::chrono::milliseconds asset_deadline{60000};
  std::chrono::milliseconds checksum_deadline{30000};
  std::chrono::milliseconds connect_timeout{30000};
  // One more trusted root certificate for the HTTP client: tests only.
  std::string extra_root_pem;
};

// The values this build was configured with.
UpdateSettings built_update_settings();

// The settings in force: the build's, unless replaced.
UpdateSettings current_update_settings();

// Replaces the settings for the whole process (empty: back to the build's). For tests
// and the test driver only.
void replace_update_settings(std::optional<UpdateSettings> settings);

// "corvantix-updater/" and the version: the User-Agent of every updater request.
std::string updater_user_agent();

}  // namespace corvantix::update
