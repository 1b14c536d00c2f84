// The verified download against the fixture server: the file it leaves (or removes),
// the digest read back, the checksum beside the asset and the redirects on the way.
#include "update/update_download.h"

#include <gtest/gtest.h>

#include "core/winpath.h"
#include "platform/hashing.h"
#include "support/temp_root.h"
#include "update/update_server.h"
#include "wire/writer.h"

namespace corvantix::update {
namespace {

// Part of the downloaded file's name, fixed so that tests can predict it: "setup.msi" is stored as
// corvantix-update-4312-setup.msi.
constexpr std::uint32_t kPid = 4312;

// Adds to the server fixture a temporary folder of the test's own, so that the files a download
// leaves behind can be listed and compared.
class UpdateDownloadTest : public UpdateServerTest {
 protected:
  void SetUp() override {
    UpdateServerTest::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function alone, so without this check the
    // set-up would go on here.
    if (IsSkipped()) return;
    temp_ = root_.path("Temp");
    ASSERT_TRUE(root_.ctx().fs->create_directories(temp_).ok());
    // Wraps the context's existing folders instead of replacing them: Temp now answers temp_, and
    // other folders are still looked up in the inner object. temp_ has to be set before this line,
    // since its value is handed over here.
    root_.ctx().folders = std::make_unique<TempFolderAt>(std::move(root_.ctx().folders), temp_);
  }

  UpdateDownloadResult download(const std::string& url, const std::string& name,
                                const std::string& checksum_url) {
    // Built anew for each call, so a change a test makes to settings_ beforehand takes effect.
    // verified_ is shared by the downloads of one test.
    const DownloadEnv env{root_.ctx(), *http_, settings_, verified_, kPid};
    return download_update_asset(env, url, name, checksum_url);
  }

  // Serves `body` as an asset, and `checksum` beside it unless empty; the asset's address.
  std::string publish(const std::string& name, const std::string& body,
                      const std::string& checksum = "", const std::string& meta = "") {
    const std::string path = server_->unique_path(name);
    server_->serve(path, body, meta);
    // The checksum goes to the asset's path plus ".sha256", but a download is not told of it: the
    // test passes that address itself, or "" for none.
    if (!checksum.empty()) server_->serve(path + ".sha256", checksum);
    return server_->url(path);
  }

  // The hex digest expected for `body`, computed with the hashing of the same context the download
  // runs in.
  std::string digest_of(const std::string& body) {
    return platform::to_hex(platform::sha256_of(*root_.ctx().hashing, body));
  }

  std::vector<std::string> temp_files() {
    std::vector<std::string> names;
    for (const auto& entry : root_.ctx().fs->list_dir(temp_).value_or({}))
      names.push_back(entry.name);
    // Sorted so that comparisons do not depend on the order in which the folder is listed.
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempRoot root_;
  std::string temp_;
  // Maps a downloaded file's path to its digest once the checksum has matched; unverified files
  // have no entry.
  VerifiedDownloads verified_;
};

TEST_F(UpdateDownloadTest, AVerifiedDownloadStaysWithItsDigestAndIsRemembered) {
  // 200000 bytes plus "end" make the 200003 the result must report. The different tail means that
  // a lost last piece shows in the contents as well as in the length.
  const std::string body = std::string(200000, 'm') + "end";
  const std::string url = publish("setup.msi", body, digest_of(body) + "  setup.msi\n");
  const UpdateDownloadResult result = download(url, "setup.msi", url + ".sha256");
  const std::string path = winpath::join(temp_, "corvantix-update-4312-setup.msi");
  // The path is quoted by the wire writer because its backslashes need escaping in JSON. One piece
  // uses the R"x( delimiter since its text contains )" after "SHA-256", which would end a plain
  // raw string early.
  EXPECT_EQ(encode_download_result(result),
            R"({"ok":true,"localPath":)" + wire::quote(path) +
                R"x(,"bytes":200003,"message":"Downloaded 200003 bytes (verified SHA-256)",)x"
                R"("verified":true,"sha256":")" +
                digest_of(body) + R"("})");
  EXPECT_EQ(root_.ctx().fs->read_file(path).value_or(""), body);
  EXPECT_EQ(verified_.digest_of(path), digest_of(body));
  const std::string seen = server_->last_request(url.substr(url.find('/', 8)));
  EXPECT_NE(seen.find(R"(["User-Agent", "corvantix-updater/0.5.1"])"), std::string::npos) << seen;
  // Unlike the manifest request, an asset request sends no Accept header. The search is for the
  // bare word, so a header that merely begins with it would fail too.
  EXPECT_EQ(seen.find("Accept"), std::string::npos) << seen;
}

// A missing or unusable checksum does not fail the download: ok stays true, the file is kept, and
// the message says why it is unverified. A checksum that is read and differs is the case that
// removes the file.
TEST_F(UpdateDownloadTest, WithoutAUsableChecksumTheFileStaysUnverified) {
  const std::string body = "installer";
  struct Case {
    const char* label;
    std::string checksum_url;
    std::string message;
  } cases[] = {
      {"none published", "", "Downloaded 9 bytes (no checksum published)"},
      {"404", server_->url(server_->unique_path("missing.sha256")),
       "Downloaded 9 bytes (checksum download failed: "},
      {"not allowed", "https://example.com/setup.msi.sha256",
       "Downloaded 9 bytes (rejected non-GitHub checksum URL: "
       "https://example.com/setup.msi.sha256)"},
      {"no digest in it", publish("x.sha256", "sha256 is published on the web page\n"),
       "Downloaded 9 bytes (checksum file contained no valid SHA-256 digest)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const UpdateDownloadResult result =
        download(publish("setup.exe", body), "setup.exe", c.checksum_url);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.verified);
    // The 404 row gives just the start of the message, as the reason for the failure follows it.
    EXPECT_TRUE(result.message.starts_with(c.message)) << result.message;
    // The digest of what arrived is reported even with nothing to compare it to; `verified` alone
    // tells whether it was confirmed.
    EXPECT_EQ(result.sha256, digest_of(body));
    EXPECT_EQ(root_.ctx().fs->read_file(result.local_path).value_or(""), body);
    EXPECT_FALSE(verified_.digest_of(result.local_path));
  }
}

TEST_F(UpdateDownloadTest, AMismatchRemovesTheFile) {
  const std::string other = digest_of("something else");
  // The checksum uses the "SHA256 (name) = digest" layout, so the digest must be found at the end
  // of the line. It is well formed but belongs to other contents, which makes this a mismatch and
  // not an unusable checksum.
  const std::string url = publish("setup.msi", "installer", "SHA256 (setup.msi) = " + other + "\n");
  const UpdateDownloadResult result = download(url, "setup.msi", url + ".sha256");
  // Path, size and digest are cleared because the file is gone; the digest that was computed
  // survives in the message.
  EXPECT_EQ(encode_download_result(result),
            R"({"ok":false,"localPath":"","bytes":0,"message":"SHA-256 mismatch: expected )" +
                other + " got " + digest_of("installer") + R"(","verified":false,"sha256":""})");
  EXPECT_TRUE(temp_files().empty());
}

// The first two rows are refused for their address: one for its host, the other for plain http on
// the allowed host. The last two pass that check and fail on the server's answer.
TEST_F(UpdateDownloadTest, RefusesAddressesAndFailuresBeforeAnyFileExists) {
  struct Case {
    std::string url;
    std::string message;
  } cases[] = {
      {"https://example.com/setup.msi",
       "rejected non-GitHub asset URL: https://example.com/setup.msi"},
      {"http://" + server_->host() + "/setup.msi",
       "rejected non-GitHub asset URL: http://" + server_->host() + "/setup.msi"},
      {server_->url(server_->unique_path("gone.msi")), "Network error: "},
      {publish("broken.msi", "", "", R"({"status": 500})"), "Network error: "},
  };
  for (const Case& c : cases) {
    const UpdateDownloadResult result = download(c.url, "setup.msi", "");
    EXPECT_FALSE(result.ok) << c.url;
    EXPECT_TRUE(result.message.starts_with(c.message)) << result.message;
  }
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(UpdateDownloadTest, FollowsRedirectsOnlyToAllowedHttpsHosts) {
  const std::string body = "redirected installer";
  const std::string target = publish("real.msi", body);
  // The Location is the target's path without scheme and host, so this hop also covers a relative
  // redirect.
  const std::string hop = publish("setup.msi", "", "",
                                  R"({"status": 302, "headers": {"Location": ")" +
                                      target.substr(target.find('/', 8)) + R"("}})");
  const UpdateDownloadResult followed = download(hop, "setup.msi", "");
  EXPECT_TRUE(followed.ok) << followed.message;
  // Counts the target's body; the redirect response itself was empty.
  EXPECT_EQ(followed.bytes, body.size());

  const std::string port = server_->host().substr(10);
  // Another host name on the same port, then the allowed host without TLS. Either one is enough to
  // refuse, with the same message.
  for (const std::string& away :
       {"https://localhost:" + port + "/setup.msi", "http://" + server_->host() + "/setup.msi"}) {
    const std::string refused = publish(
        "setup.msi", "", "", R"({"status": 301, "headers": {"Location": ")" + away + R"("}})");
    const UpdateDownloadResult result = download(refused, "setup.msi", "");
    EXPECT_EQ(result.message, "Network error: redirect to a host that is not allowed: " + away);
  }
  // The checksum file is held to the same rule.
  const std::string asset = publish("c.msi", "x");
  const std::string checksum_hop = publish(
      "c.msi.sha256", "", "",
      R"({"status": 302, "headers": {"Location": "https://localhost:)" + port + R"(/c.sha256"}})");
  // A refused redirect on the checksum costs only the verification: the one-byte asset is kept.
  const UpdateDownloadResult unverified = download(asset, "c.msi", checksum_hop);
  EXPECT_EQ(unverified.message,
            "Downloaded 1 bytes (checksum download failed: redirect to a host that is not allowed: "
            "https://localhost:" +
                port + "/c.sha256)");
  // The setup.msi is the one from the followed redirect at the top, and the refused downloads of
  // the same name have not removed it.
  EXPECT_EQ(temp_files(), std::vector<std::string>(
                              {"corvantix-update-4312-c.msi", "corvantix-update-4312-setup.msi"}));
}

TEST_F(UpdateDownloadTest, TakesExactlyTheCapAndRemovesOneByteMore) {
  // 268435456 bytes are 256 pieces of 1048576, and the cap is inclusive. The fixture makes the
  // body from the size given, so none is passed.
  const std::string at_cap = publish("cap.bin", "", "", R"({"size": 268435456, "piece": 1048576})");
  const UpdateDownloadResult accepted = download(at_cap, "cap.bin", "");
  EXPECT_TRUE(accepted.ok) << accepted.message;
  EXPECT_EQ(accepted.bytes, kAssetCap);
  // Cleared away so that the empty folder checked at the end speaks for the refused download
  // alone.
  ASSERT_TRUE(root_.ctx().fs->remove_file(accepted.local_path).ok());

  const std::string over = publish("over.bin", "", "", R"({"size": 268435457, "piece": 1048576})");
  const UpdateDownloadResult refused = download(over, "over.bin", "");
  EXPECT_EQ(refused.message, "Asset exceeds 268435456 bytes cap");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(UpdateDownloadTest, ABodySlowerThanTheDeadlineIsAReadErrorAndLeavesNoFile) {
  // The body is 40 pieces of 1024 bytes, 250 ms apart, about ten seconds in all. Data keeps
  // arriving at short intervals, so it is the limit on the whole transfer that ends it.
  settings_.asset_deadline = std::chrono::milliseconds(1500);
  const std::string slow =
      publish("slow.msi", "", "", R"({"size": 40960, "piece": 1024, "delay_ms": 250})");
  const UpdateDownloadResult result = download(slow, "slow.msi", "");
  // The response had already begun, hence "Read error" and not the "Network error" of a request
  // that fails outright.
  EXPECT_TRUE(result.message.starts_with("Read error: ")) << result.message;
  EXPECT_TRUE(temp_files().empty());
}

}  // namespace
}  // namespace corvantix::update
