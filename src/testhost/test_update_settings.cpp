/*
 * Copies the build's update settings, overrides them from environment variables and installs the
 * result as the settings in force. The manifest address is the switch: without it the other two
 * variables are not even read.
 */
#include "testhost/test_update_settings.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/text.h"
#include "update/update_settings.h"

namespace corvantix::testhost {

void use_test_update_settings() {
  const char* manifest = std::getenv("CORVANTIX_TEST_UPDATE_MANIFEST_URL");
  if (manifest == nullptr) return;
  update::UpdateSettings settings = update::built_update_settings();
  settings.manifest_url = manifest;
  // Replaces the build's list rather than adding to it; when unset, that list stays.
  if (const char* hosts = std::getenv("CORVANTIX_TEST_UPDATE_HOSTS")) {
    settings.allowed_hosts = split_collect(hosts, ',');
  }
  if (const char* ca = std::getenv("CORVANTIX_TEST_UPDATE_CA")) {
    std::ifstream file(ca, std::ios::binary);
    settings.extra_root_pem.assign(std::istreambuf_iterator<char>(file), {});
  }
  update::replace_update_settings(std::move(settings));
}

}  // namespace corvantix::testhost
