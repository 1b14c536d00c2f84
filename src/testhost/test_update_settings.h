#pragma once
// The test programs (never the product) can point the updater at a test server through
// the environment: CORVANTIX_TEST_UPDATE_MANIFEST_URL (the manifest address),
// CORVANTIX_TEST_UPDATE_HOSTS (the allowed hosts, separated by commas) and
// CORVANTIX_TEST_UPDATE_CA (a file with one more trusted root certificate). Without the
// first, the build's settings stay.

namespace corvantix::testhost {

void use_test_update_settings();

}  // namespace corvantix::testhost
