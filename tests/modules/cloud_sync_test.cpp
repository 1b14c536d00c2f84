// Cloud-sync folders are recognised from the path text in comparison form.
#include "modules/cloud_sync.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvantix {
namespace {

// Feeds path strings straight to detect_cloud_provider and compares the provider name, or its
// absence, with a table of expectations. The paths are plain text, so no such folder has to exist.
// The first test passes them exactly as written, so upper case and forward slashes defeat the
// match. The second puts path_comparison_form in front and shows that such a path is then
// recognised.
TEST(CloudSync, NamesTheProviderOfTheFirstFragmentInTableOrder) {
  struct Case {
    std::string path;
    std::optional<std::string> provider;
  } cases[] = {
      {"c:\\users\\ann\\onedrive\\documents\\a.docx", "OneDrive"},
      {"c:\\users\\ann\\onedrive - work\\x.xlsx", "OneDrive"},
      {"c:\\users\\ann\\onedrive - work", "OneDrive"},  // caught without a trailing "\"
      {"c:\\users\\ann\\dropbox\\x", "Dropbox"},
      {"c:\\users\\ann\\dropbox (team)\\x", "Dropbox"},
      {"c:\\users\\ann\\dropbox - corp\\x", "Dropbox"},
      {"g:\\my drive\\notes.txt", "Google Drive"},
      {"c:\\users\\ann\\google drive\\a", "Google Drive"},
      {"c:\\users\\ann\\googledrive\\a", "Google Drive"},
      {"c:\\users\\ann\\icloud drive\\a", "iCloud"},
      {"c:\\users\\ann\\icloudphotos\\img.heic", "iCloud"},
      {"d:\\games\\box\\save.dat", "Box"},
      {"c:\\sync.com\\a", "Sync.com"},
      {"p:\\pcloud drive\\a", "pCloud"},
      {"c:\\pclouddrive\\a", "pCloud"},
      {"c:\\users\\ann\\megasync\\a", "MEGA"},
      {"c:\\users\\ann\\mega\\a", "MEGA"},
      {"c:\\users\\ann\\proton drive\\a", "Proton Drive"},
      {"c:\\protondrive\\a", "Proton Drive"},
      {"c:\\users\\ann\\nextcloud\\a", "Nextcloud"},
      // The table's order decides, not the position in the path.
      {"c:\\box\\onedrive\\a.txt", "OneDrive"},
      {"c:\\dropbox\\box\\a", "Dropbox"},
      // Whole folder names only, and nothing is folded here.
      {"c:\\users\\ann\\onedrive", std::nullopt},
      {"c:\\data\\boxes\\x", std::nullopt},
      {"c:\\megastore\\y", std::nullopt},
      {"C:\\Users\\Ann\\OneDrive\\a.txt", std::nullopt},
      {"c:/users/ann/onedrive/a.txt", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = detect_cloud_provider(c.path);
    // Both sides must be the same optional type to compare. A missing result is passed on as
    // nullopt, because dereferencing it would be undefined.
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.provider) << c.path;
  }
}

TEST(CloudSync, ComparisonFormFoldsAsciiLettersAndTurnsSlashes) {
  // C3 84 is a capital A with diaeresis in UTF-8. It comes out unchanged while the letters A to Z
  // around it are lowered, so non-ASCII names keep their case.
  EXPECT_EQ(path_comparison_form("C:/Users/\xC3\x84nn\\OneDrive/A.TXT"),
            "c:\\users\\\xC3\x84nn\\onedrive\\a.txt");
  EXPECT_EQ(detect_cloud_provider(path_comparison_form("C:\\Users\\Ann\\OneDrive\\a.txt")),
            std::optional<std::string_view>("OneDrive"));
}

}  // namespace
}  // namespace corvantix
