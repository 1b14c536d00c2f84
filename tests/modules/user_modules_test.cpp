// Saving a user module from the front-end's JSON text, and showing the folder.
#include "modules/user_modules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "modules/catalogue.h"
#include "modules/catalogue_fixture.h"

namespace corvantix {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct IdCase {
  std::string written;
  std::string sanitised;
};

class IdCleaning : public ::testing::TestWithParam<IdCase> {};

// A character outside the set becomes a dash, one per character and not per UTF-8 byte: "Ünïcode"
// turns into "-n-code", and dropping the outer dashes leaves "n-code". Dashes that were written
// stay doubled inside, as in "x--y". An id with nothing left comes out empty, which saving
// refuses.
TEST_P(IdCleaning, KeepsAsciiLettersDigitsUnderscoreAndDash) {
  EXPECT_EQ(sanitize_module_id(GetParam().written), GetParam().sanitised);
}

INSTANTIATE_TEST_SUITE_P(Ids, IdCleaning,
                         ::testing::Values(IdCase{"my module!", "my-module"},
                                           IdCase{"Keep_Case-9", "Keep_Case-9"},
                                           IdCase{"  a.b/c\\d  ", "a-b-c-d"},
                                           IdCase{"Ünïcode", "n-code"}, IdCase{"日本", ""},
                                           IdCase{"---", ""}, IdCase{"!?", ""},
                                           IdCase{"x--y", "x--y"}));

TEST(SaveUserModule, StoresTheTextWithSortedKeysUnderTheCleanedIdAndReloads) {
  testing::CatalogueFixture f;
  ManifestList manifests;
  // The keys are out of order at each level, and `zeta` is one the manifest does not know. It must
  // still be stored, with the keys sorted inside the array's object too.
  const std::string text =
      R"({"name":"My Module","id":"my module!","engine":"json","zeta":{"b":1,"a":[{"y":2,"x":1}]},)"
      R"("scan":{"olderThanDays":3,"paths":["%TEMP%"]}})";
  Result<std::string> path = save_user_module(manifests, f.ctx(), f.host(), text, true);
  ASSERT_TRUE(path.ok()) << path.error();
  // Only the folder takes the cleaned id. The stored manifest and the reloaded entry keep "my
  // module!" as it was written.
  EXPECT_EQ(*path, f.user_dir() + "\\my-module\\manifest.json");
  EXPECT_EQ(f.root().read("Local\\Corvantix\\modules\\my-module\\manifest.json"),
            "{\n"
            "  \"engine\": \"json\",\n"
            "  \"id\": \"my module!\",\n"
            "  \"name\": \"My Module\",\n"
            "  \"scan\": {\n"
            "    \"olderThanDays\": 3,\n"
            "    \"paths\": [\n"
            "      \"%TEMP%\"\n"
            "    ]\n"
            "  },\n"
            "  \"zeta\": {\n"
            "    \"a\": [\n"
            "      {\n"
            "        \"x\": 1,\n"
            "        \"y\": 2\n"
            "      }\n"
            "    ],\n"
            "    \"b\": 1\n"
            "  }\n"
            "}");
  // The list was empty before the call, so its 14 entries come from the reload that saving does:
  // 13 others and the new module at the end.
  const auto listed = manifests.snapshot();
  ASSERT_EQ(listed.size(), 14u);
  EXPECT_EQ(listed.back().id, "my module!");
  EXPECT_EQ(listed.back().scan.older_than_days, 3u);
  EXPECT_FALSE(listed.back().builtin);
}

// What the catalogue loads from disk is saved too: a folder named twice in the
// overrides map and an unknown key given twice are no fault; the later entry is the one
// kept, in the file and in the reloaded catalogue.
TEST(SaveUserModule, RepeatsTheDeclarationsAllowAreSavedWithTheLaterEntry) {
  testing::CatalogueFixture f;
  ManifestList manifests;
  // `zzz` stands on both sides of `discover`, and `code` is given twice within the overrides.
  // Contrast the `MemberTwice` case below, where a known member given twice is refused.
  const std::string text =
      R"({"id":"apps","name":"Apps","engine":"discover","zzz":1,"discover":{"overrides":)"
      R"({"code":{"label":"Old"},"code":{"label":"New"}}},"zzz":2})";
  Result<std::string> path = save_user_module(manifests, f.ctx(), f.host(), text, true);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, f.user_dir() + "\\apps\\manifest.json");
  EXPECT_EQ(f.root().read("Local\\Corvantix\\modules\\apps\\manifest.json"),
            "{\n"
            "  \"discover\": {\n"
            "    \"overrides\": {\n"
            "      \"code\": {\n"
            "        \"label\": \"New\"\n"
            "      }\n"
            "    }\n"
            "  },\n"
            "  \"engine\": \"discover\",\n"
            "  \"id\": \"apps\",\n"
            "  \"name\": \"Apps\",\n"
            "  \"zzz\": 2\n"
            "}");
  const auto listed = manifests.snapshot();
  ASSERT_EQ(listed.size(), 14u);
  ASSERT_TRUE(listed.back().discover);
  // Checks the reloaded value as well as the file, since the two could differ if writing and
  // loading settled the repeat in different ways.
  EXPECT_EQ(listed.back().discover->overrides.at("code").label, "New");
}

// The last argument is the switch. With false in its place a PowerShell manifest is refused, as
// the `PowerShellSwitchedOff` case shows.
TEST(SaveUserModule, APowerShellModuleIsSavedWhileTheSwitchIsOn) {
  testing::CatalogueFixture f;
  ManifestList manifests;
  Result<std::string> path = save_user_module(
      manifests, f.ctx(), f.host(),
      R"({"id":"ps","name":"PS","engine":"powershell","script":"Write-Output '[]'"})", true);
  ASSERT_TRUE(path.ok()) << path.error();
  // Only the manifest is written; the script travels inside it.
  auto entries = f.ctx().fs->list_dir(f.user_dir() + "\\ps");
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "manifest.json");
}

// `name` becomes part of the test's name, so it has to be unique and made of letters and digits.
// `powershell_allowed` is passed straight to the call.
struct Refused {
  std::string name;
  std::string text;
  bool powershell_allowed;
  std::string message;
};

class SaveRefusal : public ::testing::TestWithParam<Refused> {};

TEST_P(SaveRefusal, AnswersTheTextAndLeavesEverythingAsItWas) {
  testing::CatalogueFixture f;
  ManifestList manifests;
  // The marker stands for a catalogue loaded earlier. A reload would replace it with the modules
  // on disk, so finding it alone afterwards shows that no reload took place.
  Manifest marker;
  marker.id = "before";
  manifests.replace({marker});
  Result<std::string> path = save_user_module(manifests, f.ctx(), f.host(), GetParam().text,
                                              GetParam().powershell_allowed);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), GetParam().message);
  EXPECT_EQ(manifests.snapshot(), std::vector<Manifest>{marker});
  // Even the user folder must be absent, so each refusal has to come before the first directory is
  // made.
  EXPECT_FALSE(f.ctx().fs->exists(f.user_dir()));
}

// Columns count from 1. In `MemberTwice` the second `"name"` fills columns 22 to 27 and the error
// points at its closing quote; the nested `"paths"` ends at 63 in the same way. "PowerShell" with
// capitals still counts as that engine. "System Junk" is cleaned to "System-Junk" and then
// compared with the built-in ids without regard to case, so the message shows the cleaned form.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveRefusal,
    ::testing::Values(
        Refused{"UnreadableJson", "{\"id\": \"x\",\n  \"name\" \"X\"}", true,
                "expected `:` at line 2 column 10"},
        Refused{"NotAnObject", R"(["id"])", true, "manifest missing id"},
        Refused{"NoId", R"({"name":"X"})", true, "manifest missing id"},
        Refused{"IdNotText", R"({"id":7})", true, "manifest missing id"},
        Refused{"IdOfDashes", R"({"id":"---"})", true,
                "Module id is empty after sanitization. Pick a name with at least one letter or "
                "digit."},
        Refused{"IdOfPunctuation", R"({"id":"!!"})", true,
                "Module id is empty after sanitization. Pick a name with at least one letter or "
                "digit."},
        Refused{"PowerShellSwitchedOff", R"({"id":"ps","engine":"PowerShell"})", false,
                "PowerShell modules are disabled. Enable them in Settings → Advanced before "
                "saving a PowerShell scan."},
        // A member of a record given twice is refused as loading refuses it.
        Refused{"MemberTwice", R"({"id":"x","name":"X","name":"Y","engine":"json"})", true,
                "duplicate field `name` at line 1 column 27"},
        Refused{"NestedMemberTwice",
                R"({"id":"x","name":"X","engine":"json","scan":{"paths":[],"paths":[]}})", true,
                "duplicate field `paths` at line 1 column 63"},
        Refused{"BuiltInIdInOtherLetters", R"({"id":"System Junk","engine":"json"})", true,
                "'System-Junk' clashes with a built-in module id. Choose a different name."}),
    [](const auto& info) { return info.param.name; });

TEST(SaveUserModule, AFailedWriteSaysSoAndKeepsTheFolder) {
  testing::CatalogueFixture f;
  ManifestList manifests;
  // A folder where the file has to go.
  ASSERT_TRUE(f.ctx().fs->create_directories(f.user_dir() + "\\busy\\manifest.json"));
  // With a directory already sitting at the manifest's path, the folder can be made but the file
  // cannot be written, which brings the call to its write error.
  Result<std::string> path =
      save_user_module(manifests, f.ctx(), f.host(), testing::minimal_manifest("busy"), true);
  ASSERT_FALSE(path.ok());
  EXPECT_THAT(path.error(),
              ::testing::StartsWith("Write failed (is the file open in another editor?): "));
  // Something must follow the fixed prefix, namely the reason for the failure; its wording is not
  // pinned.
  EXPECT_GT(path.error().size(),
            std::string("Write failed (is the file open in another editor?): ").size());
  // The catalogue is reloaded only after a successful write, so the list is as empty as before the
  // call.
  EXPECT_THAT(manifests.snapshot(), IsEmpty());
}

TEST(OpenModulesFolder, CreatesTheFolderAndShowsItWithExplorerByFullPath) {
  testing::CatalogueFixture f;
  auto launcher = std::make_unique<testing::RecordingLauncher>();
  // The pointer is taken before ownership passes to the context, and is valid while the context
  // keeps this launcher.
  auto* recorded = launcher.get();
  f.ctx().processes = std::move(launcher);
  Result<std::string> folder = open_modules_folder(f.ctx());
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, f.user_dir());
  // A fresh fixture has no user folder, so finding a directory here means that the call created
  // it.
  auto info = f.ctx().fs->stat(f.user_dir());
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_TRUE(info->is_dir);
  auto started = recorded->started();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, "C:\\Windows\\explorer.exe");
  EXPECT_THAT(started[0].args, ElementsAre(f.user_dir()));
}

TEST(OpenModulesFolder, AnExplorerThatCannotStartIsIgnoredButAFolderThatCannotBeMadeIsNot) {
  testing::CatalogueFixture f;
  // The text given to the launcher makes each start fail with it. The folder has been made by
  // then, so the call still answers its path.
  f.ctx().processes = std::make_unique<testing::RecordingLauncher>("file not found");
  Result<std::string> folder = open_modules_folder(f.ctx());
  ASSERT_TRUE(folder.ok()) << folder.error();

  // A second fixture, because the first one already has the folder. A plain file where the parent
  // directory belongs makes creating it impossible.
  testing::CatalogueFixture blocked;
  blocked.root().write("Local\\Corvantix", "a file, not a folder");
  Result<std::string> refused = open_modules_folder(blocked.ctx());
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().empty());
}

}  // namespace
}  // namespace corvantix
