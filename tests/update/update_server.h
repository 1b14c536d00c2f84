#pragma once
// Updater tests against the run's HTTPS fixture server: settings that point at it and
// trust its CA, and a client for them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/http.h"
#include "platform/known_folders.h"
#include "support/https_fixture.h"
#include "update/update_settings.h"

namespace corvantix::update {

// Known folders with the temporary folder moved to a folder of the test's own.
class TempFolderAt final : public platform::KnownFolders {
 public:
  TempFolderAt(std::unique_ptr<platform::KnownFolders> inner, std::string temp)
      : inner_(std::move(inner)), temp_(std::move(temp)) {}
  std::optional<std::string> path(platform::KnownFolder folder) const override {
    if (folder == platform::KnownFolder::Temp) return temp_;
    return inner_->path(folder);
  }

 private:
  std::unique_ptr<platform::KnownFolders> inner_;
  std::string temp_;
};

class UpdateServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    server_ = testing::HttpsFixture::get(why);
    if (server_ == nullptr) GTEST_SKIP() << why;
    // Wine's TLS (schannel) does not complete a handshake with the fixture server; the
    // updater speaks HTTPS only, so its tests need it.
    if (!server_->tls_usable(why)) GTEST_SKIP() << "no TLS to the fixture server: " << why;
    settings_ = built_update_settings();
    settings_.allowed_hosts = {server_->host()};
    settings_.extra_root_pem = server_->ca_pem();
    http_ = platform::make_http_client({server_->ca_pem()});
  }

  testing::HttpsFixture* server_ = nullptr;
  UpdateSettings settings_;
  std::unique_ptr<platform::HttpClient> http_;
};

}  // namespace corvantix::update
