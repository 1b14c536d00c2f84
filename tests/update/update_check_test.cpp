// The update check against manifests served by the fixture server: the request it
// makes, the strict manifest record, the asset choice, and every failure text.
#include "update/update_check.h"

#include <gtest/gtest.h>

#include "update/update_server.h"

namespace corvantix::update {
namespace {

// Runs the check against manifests on the fixture server. The base fixture fills settings_ and
// http_ in SetUp and skips the test when the server or TLS to it cannot be used.
class UpdateCheckTest : public UpdateServerTest {
 protected:
  // Serves `body` at a fresh path, points settings_.manifest_url there and runs the check. `meta`
  // is JSON that shapes the response, such as {"status": 404}. The new address stays in settings_
  // after the call.
  UpdateCheckResult check_serving(const std::string& body, const std::string& meta = "") {
    const std::string path = server_->unique_path("latest.json");
    server_->serve(path, body, meta);
    settings_.manifest_url = server_->url(path);
    return check_update(*http_, settings_);
  }
};

const char* kMsiAsset = R"({"msi": {"name": "setup.msi", "url": "https://h/setup.msi"}})";

// Pastes `members` in after the assets object, so it must be empty or begin with a comma: `,
// "schema": 7` ends the record with "schema": 7. A "version" passed here becomes a second one,
// which is how the duplicate key case is made.
std::string manifest(const std::string& members) {
  return R"({"version": "0.6.0", "assets": )" + std::string(kMsiAsset) + members + "}";
}

TEST_F(UpdateCheckTest, OffersANewerReleaseWithItsAssetAndChecksumAddress) {
  const std::string path = server_->unique_path("latest.json");
  // With both msi and portable present the msi is taken. The tag becomes latestVersion as written,
  // without the "v" that is put before a bare version. The sha256 member inside the asset has no
  // effect, since the checksum address is the asset's address plus ".sha256".
  server_->serve(path, R"({"version": "0.6.0", "tag": "v0.6.0-final",
    "published_at": "2026-12-01T10:00:00Z", "html_url": "https://h/r/0.6.0", "notes": "Faster scans",
    "assets": {"msi": {"name": "setup.msi", "url": "https://h/setup.msi", "sha256": "ignored"},
               "portable": {"name": "p.zip", "url": "https://h/p.zip"}}, "schema": 1})");
  settings_.manifest_url = server_->url(path);
  const UpdateCheckResult result = check_update(*http_, settings_);
  // Comparing the encoded text pins the key names and their order as well as the values.
  EXPECT_EQ(encode_check_result(result),
            R"({"available":true,"latestVersion":"v0.6.0-final","currentVersion":"0.5.1",)"
            R"("notes":"Faster scans","publishedAt":"2026-12-01T10:00:00Z",)"
            R"("assetUrl":"https://h/setup.msi","assetName":"setup.msi",)"
            R"("htmlUrl":"https://h/r/0.6.0","expectedSha256Url":"https://h/setup.msi.sha256"})");
  // The recorded request lists headers as ["name", "value"] pairs, so one search covers both. The
  // agent string carries the running version.
  const std::string seen = server_->last_request(path);
  EXPECT_NE(seen.find(R"(["User-Agent", "corvantix-updater/0.5.1"])"), std::string::npos) << seen;
  EXPECT_NE(seen.find(R"(["Accept", "application/json"])"), std::string::npos) << seen;
}

// A manifest that cannot be read is no separate error result: it comes back as an ordinary answer
// with available false and the reason in notes. Unknown keys are skipped, but a known key of the
// wrong type, out of range, null or repeated spoils the whole manifest.
TEST_F(UpdateCheckTest, ReadsTheManifestStrictly) {
  struct Case {
    const char* label;
    std::string body;
    std::string notes;  // what the answer's notes begin with
    bool available;
  } cases[] = {
      {"an unknown key is skipped", manifest(R"(, "channel": {"x": [1, 2]})"), "(no release notes)",
       true},
      {"schema 7 changes nothing", manifest(R"(, "schema": 7)"), "(no release notes)", true},
      {"schema -1", manifest(R"(, "schema": -1)"),
       "Bad manifest response: Failed to read JSON: ", false},
      {"schema null", manifest(R"(, "schema": null)"),
       "Bad manifest response: Failed to read JSON: ", false},
      {"schema over 32 bits", manifest(R"(, "schema": 4294967296)"),
       "Bad manifest response: Failed to read JSON: ", false},
      {"schema fractional", manifest(R"(, "schema": 1.5)"),
       "Bad manifest response: Failed to read JSON: ", false},
      {"notes null", manifest(R"(, "notes": null)"),
       "Bad manifest response: Failed to read JSON: ", false},
      {"tag a number", manifest(R"(, "tag": 6)"),
       "Bad manifest response: Failed to read JSON: ", false},
      {"version twice", manifest(R"(, "version": "9.0.0")"),
       "Bad manifest response: Failed to read JSON: ", false},
      {"version missing", R"({"assets": {}})",
       "Bad manifest response: Failed to read JSON: ", false},
      {"assets missing", R"({"version": "0.6.0"})",
       "Bad manifest response: Failed to read JSON: ", false},
      {"assets a list", R"({"version": "0.6.0", "assets": []})",
       "Bad manifest response: Failed to read JSON: ", false},
      {"an asset without url", R"({"version": "0.6.0", "assets": {"setup": {"name": "s.exe"}}})",
       "Bad manifest response: Failed to read JSON: ", false},
      {"malformed", R"({"version": "0.6.0", "assets": {})",
       "Bad manifest response: Failed to read JSON: ", false},
      {"text after the value", manifest("") + " []",
       "Bad manifest response: Failed to read JSON: ", false},
      {"white space after the value", manifest("") + " \n\t ", "(no release notes)", true},
      {"empty notes", manifest(R"(, "notes": "")"), "(no release notes)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const UpdateCheckResult result = check_serving(c.body);
    // A prefix is enough because the reader's own message, which differs from row to row, follows
    // the fixed part.
    EXPECT_TRUE(result.notes.starts_with(c.notes)) << result.notes;
    EXPECT_EQ(result.available, c.available);
    // The running version is filled in even when the manifest could not be read.
    EXPECT_EQ(result.current_version, "0.5.1");
    // Picks the rows whose manifest was refused. Their version and asset must stay empty, so that
    // nothing from a half-read manifest reaches the answer. A readable manifest without an offer
    // would be left out by the second condition.
    if (!c.available && c.notes != "(no release notes)") {
      EXPECT_EQ(result.latest_version, "");
      EXPECT_EQ(result.asset_url, "");
    }
  }
}

// Two rules meet here: which asset is picked, and whether the version is newer. An msi that is
// present wins even with an empty url, and the full setup beside it is not used as a fallback.
TEST_F(UpdateCheckTest, ChoosesTheAssetByPresenceAndComparesTheVersion) {
  struct Case {
    const char* label;
    std::string body;
    bool available;
    std::string latest, asset_name, asset_url, checksum_url;
  } cases[] = {
      {"portable only",
       R"({"version": "0.6.0", "assets": {"portable": {"name": "p.zip", "url": "https://h/p.zip"}}})",
       true, "v0.6.0", "p.zip", "https://h/p.zip", "https://h/p.zip.sha256"},
      {"an msi with an empty url still wins over a full setup",
       R"({"version": "0.6.0", "assets": {"msi": {"name": "m.msi", "url": ""}, "setup": {"name": "s.exe", "url": "https://h/s.exe"}}})",
       false, "v0.6.0", "m.msi", "", ""},
      {"null assets are absent",
       R"({"version": "0.6.0", "assets": {"msi": null, "setup": null, "portable": null}})", false,
       "v0.6.0", "", "", ""},
      {"no assets", R"({"version": "0.6.0", "assets": {}})", false, "v0.6.0", "", "", ""},
      {"the running version", R"({"version": "0.5.1", "assets": )" + std::string(kMsiAsset) + "}",
       false, "v0.5.1", "setup.msi", "https://h/setup.msi", "https://h/setup.msi.sha256"},
      {"the running version with a v, doubled in latestVersion",
       R"({"version": "v0.5.1", "assets": )" + std::string(kMsiAsset) + "}", false, "vv0.5.1",
       "setup.msi", "https://h/setup.msi", "https://h/setup.msi.sha256"},
      {"the running version with a tag",
       R"({"version": "0.5.1", "tag": "release-0.5.1", "assets": )" + std::string(kMsiAsset) + "}",
       false, "release-0.5.1", "setup.msi", "https://h/setup.msi", "https://h/setup.msi.sha256"},
      {"a version that does not parse is not offered",
       R"({"version": "0.4", "assets": )" + std::string(kMsiAsset) + "}", false, "v0.4",
       "setup.msi", "https://h/setup.msi", "https://h/setup.msi.sha256"},
      {"an empty version is not offered",
       R"({"version": "", "assets": )" + std::string(kMsiAsset) + "}", false, "v", "setup.msi",
       "https://h/setup.msi", "https://h/setup.msi.sha256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const UpdateCheckResult result = check_serving(c.body);
    // An offer needs both a newer version and an asset address. 0.6.0 without assets fails the
    // second, 0.5.1 with an msi fails the first, and "0.4" fails because it does not parse.
    EXPECT_EQ(result.available, c.available);
    // Without a tag this is "v" plus the version text, unchecked: "0.6.0" gives "v0.6.0", "v0.5.1"
    // gives "vv0.5.1" and an empty version gives "v".
    EXPECT_EQ(result.latest_version, c.latest);
    // The asset is reported even when the version is not offered, so these fields say nothing
    // about availability.
    EXPECT_EQ(result.asset_name, c.asset_name);
    EXPECT_EQ(result.asset_url, c.asset_url);
    // The asset's address plus ".sha256", but empty when that address is empty, rather than a bare
    // ".sha256".
    EXPECT_EQ(result.expected_sha256_url, c.checksum_url);
    EXPECT_EQ(result.notes, "(no release notes)");
  }
}

TEST_F(UpdateCheckTest, ReportsEachFailureInTheNotes) {
  // A 404 has a message of its own, with no address or status code, while other failures get the
  // "Network error: " prefix.
  EXPECT_EQ(check_serving("", R"({"status": 404})").notes, "No update manifest is available yet.");

  // Served by hand instead of through check_serving, because the expected message contains the
  // address.
  const std::string broken = server_->unique_path("latest.json");
  server_->serve(broken, "oops", R"({"status": 500})");
  settings_.manifest_url = server_->url(broken);
  const UpdateCheckResult failed = check_update(*http_, settings_);
  // On failure each key is still present, with empty strings for what is unknown. The body "oops"
  // is not parsed: the status decides first.
  EXPECT_EQ(
      encode_check_result(failed),
      R"({"available":false,"latestVersion":"","currentVersion":"0.5.1","notes":"Network error: )" +
          server_->url(broken) +
          R"(: status code 500","publishedAt":"","assetUrl":"","assetName":"","htmlUrl":"","expectedSha256Url":""})");

  settings_.manifest_url = "https://127.0.0.1:1/latest.json";  // nobody listens
  // Only the prefix is compared, leaving the wording of the connection failure open.
  EXPECT_TRUE(check_update(*http_, settings_).notes.starts_with("Network error: "));
}

TEST_F(UpdateCheckTest, FollowsRedirectsOnlyToAllowedHosts) {
  const std::string target = server_->unique_path("latest.json");
  server_->serve(target, manifest(""));
  const std::string hop = server_->unique_path("latest.json");
  // The Location here is a full address on the server's own host, the one entry in allowed_hosts,
  // so the hop is followed and the manifest behind it is read.
  server_->serve(hop, "",
                 R"({"status": 301, "headers": {"Location": ")" + server_->url(target) + R"("}})");
  settings_.manifest_url = server_->url(hop);
  EXPECT_TRUE(check_update(*http_, settings_).available);

  // The same server under another name is another host.
  const std::string away = "https://localhost:" + server_->host().substr(10) + target;
  const std::string refused = server_->unique_path("latest.json");
  server_->serve(refused, "", R"({"status": 302, "headers": {"Location": ")" + away + R"("}})");
  settings_.manifest_url = server_->url(refused);
  EXPECT_EQ(check_update(*http_, settings_).notes,
            "Network error: redirect to a host that is not allowed: " + away);

  // A loop ends after five redirects.
  const std::string loop = server_->unique_path("latest.json");
  // The Location is a bare path pointing back at itself. It resolves against the current address
  // and so stays on the allowed host, which leaves the redirect count as the thing that stops it.
  server_->serve(loop, "", R"({"status": 307, "headers": {"Location": ")" + loop + R"("}})");
  settings_.manifest_url = server_->url(loop);
  EXPECT_EQ(check_update(*http_, settings_).notes,
            "Network error: too many redirects (more than 5)");
}

}  // namespace
}  // namespace corvantix::update
