// Removing a user module: its folder goes to the Recycle Bin and the catalogue reloads;
// ids without a folder of their own reload only, and ids that would name the user
// module folder itself are refused.
#include "cleanup/user_module_removal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cleanup/audit_log.h"
#include "cleanup/cleanup_fixture.h"
#include "modules/catalogue.h"
#include "modules/catalogue_fixture.h"
#include "modules/user_modules.h"
#include "wire/json.h"

namespace corvantix::cleanup {
namespace {

// Saves user modules with the real save function, deletes them again and looks at the places a
// removal touches: the catalogue list, the folder on disk, the recording bin and the audit log.
// The ports hand the deletion its context, bin and locks, so a test can swap in a bin that fails.
// Several tests empty the catalogue list before deleting, which makes it visible whether a reload
// took place.
class UserModuleRemoval : public ::testing::Test {
 protected:
  UserModuleRemoval() : bin_(fixture_.ctx(), fixture_.root().path("holding")) {}

  RemovalPorts ports() { return RemovalPorts{fixture_.ctx(), bin_, locks_}; }

  bool listed(const std::string& id) {
    // The snapshot is kept in a local, so that begin and end belong to the same list.
    const auto list = manifests_.snapshot();
    return std::any_of(list.begin(), list.end(), [&](const Manifest& m) { return m.id == id; });
  }

  // Returns the folder that holds the saved manifest, taken from the path that saving reports,
  // because the folder's name can differ from the id. If saving fails, the test is marked as
  // failed and the parent of an empty path is returned.
  std::string save(const std::string& id) {
    auto path = save_user_module(manifests_, fixture_.ctx(), fixture_.host(),
                                 testing::minimal_manifest(id), true);
    EXPECT_TRUE(path) << path.error();
    return winpath::parent(path.value_or(""));
  }

  // Must be declared before bin_, which is built from this fixture's context and root; members are
  // initialised in the order of their declaration.
  testing::CatalogueFixture fixture_;
  testing::InProcessLocks locks_;
  testing::RecordingBin bin_;
  ManifestList manifests_;
};

TEST_F(UserModuleRemoval, ASavedModuleGoesToTheRecycleBinAndLeavesTheCatalogue) {
  const std::string folder = save("mine");
  ASSERT_TRUE(listed("mine"));
  ASSERT_TRUE(delete_user_module(manifests_, ports(), fixture_.host(), "mine"));
  EXPECT_FALSE(listed("mine"));
  EXPECT_TRUE(listed("system-junk"));
  EXPECT_FALSE(fixture_.ctx().fs->exists(folder));
  ASSERT_EQ(bin_.handed().size(), 1u);
  // One removal leaves one audit entry, and its target is the module's whole folder, not the
  // manifest inside it.
  const auto entries = read_audit_log(fixture_.ctx());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "recycle");
  EXPECT_EQ(entries[0].target, folder);
}

TEST_F(UserModuleRemoval, TheFolderIsTheOneSavingGaveTheId) {
  const std::string folder = save("odd id!");  // saved as "odd-id"
  // Deleting takes the id as it was given and has to derive the folder name as saving did. Looking
  // for a folder called "odd id!" would find nothing and leave "odd-id" behind.
  ASSERT_TRUE(delete_user_module(manifests_, ports(), fixture_.host(), "odd id!"));
  EXPECT_FALSE(fixture_.ctx().fs->exists(folder));
  EXPECT_FALSE(listed("odd id!"));
}

TEST_F(UserModuleRemoval, AnIdWithoutAFolderOnlyReloads) {
  for (const std::string id : {"system-junk", "nothing-here"}) {
    // With the list emptied, system-junk can be listed again only if the deletion reloaded the
    // catalogue.
    manifests_.replace({});
    ASSERT_TRUE(delete_user_module(manifests_, ports(), fixture_.host(), id)) << id;
    EXPECT_TRUE(listed("system-junk")) << id;  // reloaded, the built-in module untouched
  }
  EXPECT_TRUE(bin_.handed().empty());
  EXPECT_TRUE(read_audit_log(fixture_.ctx()).empty());
}

TEST_F(UserModuleRemoval, AnIdThatNamesNoSubFolderIsRefused) {
  save("kept");
  manifests_.replace({});
  // These ids hold nothing that could name a folder. Taken as an empty name below the user module
  // folder, they would send that folder away with "kept" and all other modules in it.
  for (const std::string id : {"", "!!!", "---", "/", "\\\\"}) {
    Status removed = delete_user_module(manifests_, ports(), fixture_.host(), id);
    ASSERT_FALSE(removed) << id;
    EXPECT_EQ(removed.error(), "invalid module id");
  }
  EXPECT_TRUE(bin_.handed().empty());
  EXPECT_TRUE(fixture_.ctx().fs->exists(fixture_.user_dir() + "\\kept"));
  EXPECT_TRUE(manifests_.snapshot().empty());  // not reloaded
}

TEST_F(UserModuleRemoval, AFailedRemovalAnswersItsErrorAndKeepsTheCatalogue) {
  const std::string folder = save("stuck");
  // This bin answers each removal with the given text, which must come back unchanged as the error
  // of the deletion.
  testing::RecordingBin refusing(fixture_.ctx(), fixture_.root().path("holding"), "aborted");
  const auto before = manifests_.snapshot();
  Status removed =
      delete_user_module(manifests_, {fixture_.ctx(), refusing, locks_}, fixture_.host(), "stuck");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "aborted");
  EXPECT_TRUE(fixture_.ctx().fs->exists(folder));
  // The folder is still there, so the module has to stay listed and the list must keep its length.
  EXPECT_EQ(manifests_.snapshot().size(), before.size());
  EXPECT_TRUE(listed("stuck"));
}

}  // namespace
}  // namespace corvantix::cleanup
