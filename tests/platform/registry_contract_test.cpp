// What every registry of the port does, the emulated one on Linux and the real one on
// Windows alike, each test in a key of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "fixtures/registry/test_registry.h"
#include "platform/registry.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

using corvantix::testing::TempRoot;
using corvantix::testing::TestRegistry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Holds a registry to the port's contract through its public calls alone: tests write by hive and
// path, then read back through opened keys. Each test gets a fresh TempRoot and TestRegistry, and
// test_.key() places its paths below the test's own base key. Two helpers turn a key's subkeys or
// values into plain vectors for the matchers. Almost everything happens in the current user's
// hive; the local machine's is only opened.
constexpr auto HKCU = RegistryHive::current_user;

// A key that fails to open gives one element, the error in angle brackets, so a failed match shows
// the reason. A listing that fails after the open gives an empty vector instead.
std::vector<std::string> subkeys_of(const Registry& registry, const std::string& path) {
  auto key = registry.open_key(HKCU, path);
  if (!key) return {"<" + key.error() + ">"};
  return (*key)->subkey_names().value_or({});
}

// A missing key, a failed read and a key without values all come back empty here, so this helper
// suits checks that expect contents. A test for emptiness has to open the key itself.
std::vector<RegistryValue> values_of(const Registry& registry, const std::string& path) {
  auto key = registry.open_key(HKCU, path);
  if (!key) return {};
  return (*key)->values().value_or({});
}

class RegistryContractTest : public ::testing::Test {
 protected:
  // Declaration order matters: test_ is built from root_, and registry_ refers to what test_ hands
  // out. Members are destroyed in reverse, so the root outlives both.
  TempRoot root_;
  TestRegistry test_{root_};
  const Registry& registry_ = test_.registry();
};

TEST_F(RegistryContractTest, CreateMakesEveryMissingParentAndListsNamesSorted) {
  // The second name makes three keys in one call: A, Deep and Deeper.
  for (const char* name : {"b", "A\\Deep\\Deeper", "c"}) {
    ASSERT_TRUE(registry_.create_key(HKCU, test_.key(name))) << name;
  }
  // Creating what exists keeps it.
  ASSERT_TRUE(registry_.set_value(HKCU, test_.key("c"), registry_text_value("v", "kept")));
  ASSERT_TRUE(registry_.create_key(HKCU, test_.key("c")));

  EXPECT_THAT(subkeys_of(registry_, test_.base()), ElementsAre("A", "b", "c"));
  EXPECT_THAT(subkeys_of(registry_, test_.key("A\\Deep")), ElementsAre("Deeper"));
  EXPECT_THAT(values_of(registry_, test_.key("c")), ElementsAre(registry_text_value("v", "kept")));
  auto info = (*registry_.open_key(HKCU, test_.base()))->info();
  ASSERT_TRUE(info) << info.error();
  // Only direct children count: A, b and c make 3, while Deep and Deeper add nothing.
  EXPECT_EQ(info->subkey_count, 3u);
  EXPECT_EQ(info->value_count, 0u);
}

TEST_F(RegistryContractTest, NamesOfKeysAndValuesIgnoreCase) {
  ASSERT_TRUE(registry_.create_key(HKCU, test_.key("Mixed\\Case")));
  ASSERT_TRUE(
      registry_.set_value(HKCU, test_.key("MIXED\\case"), registry_number_value("Name", 1)));
  ASSERT_TRUE(
      registry_.set_value(HKCU, test_.key("mixed\\CASE"), registry_number_value("NAME", 2)));

  auto key = registry_.open_key(HKCU, test_.key("mIxEd"));
  ASSERT_TRUE(key) << key.error();
  // The path given to open() is relative to the key already opened, not to the hive.
  auto sub = (*key)->open("case");
  ASSERT_TRUE(sub) << sub.error();
  // The second write replaced the first and kept the name as first written.
  EXPECT_THAT((*sub)->values().value_or({}), ElementsAre(registry_number_value("Name", 2)));
  auto found = (*sub)->value("name");
  ASSERT_TRUE(found);
  // A lookup answers under the spelling asked for, "name", while the listing above shows the
  // stored "Name".
  EXPECT_EQ(*found, registry_number_value("name", 2));
  // A missing value is a successful lookup with nothing in it, so callers can tell it from a
  // failed read.
  auto missing = (*sub)->value("other");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
}

TEST_F(RegistryContractTest, EveryValueTypeComesBackWithItsExactBytes) {
  // Data with zero bytes is built with an explicit length, or the string would end at the first
  // zero. "odd text" holds three bytes, which is no whole number of UTF-16 units, and 0x4242 is no
  // standard type; both must come back untouched rather than be decoded or refused.
  const std::vector<RegistryValue> written = {
      registry_text_value("", "the default value"),
      registry_text_value("text", "grüße ✓"),
      registry_text_value("expand", "%TEMP%\\x", reg_type::expand_sz),
      registry_multi_text_value("multi", {"one", "two"}),
      registry_number_value("dword", 0xDEADBEEF),
      registry_number_value("qword", 0x0102030405060708ULL, reg_type::qword),
      {"binary", reg_type::binary, std::string("\x00\xFF\x10", 3)},
      {"none", reg_type::none, ""},
      {"big endian", reg_type::dword_big_endian, std::string("\x00\x00\x01\x00", 4)},
      {"odd text", reg_type::sz, "abc"},
      {"custom type", 0x4242, "x"},
  };
  const std::string path = test_.key("Types");
  ASSERT_TRUE(registry_.create_key(HKCU, path));
  for (const RegistryValue& v : written) {
    ASSERT_TRUE(registry_.set_value(HKCU, path, v)) << v.name;
  }
  // The order of values is left open, unlike that of subkey names.
  EXPECT_THAT(values_of(registry_, path), UnorderedElementsAreArray(written));
}

TEST_F(RegistryContractTest, DeletingValuesAndTrees) {
  ASSERT_TRUE(registry_.create_key(HKCU, test_.key("Tree\\Branch\\Leaf")));
  ASSERT_TRUE(registry_.create_key(HKCU, test_.key("Other")));
  ASSERT_TRUE(registry_.set_value(HKCU, test_.key("Other"), registry_text_value("a", "1")));
  ASSERT_TRUE(registry_.set_value(HKCU, test_.key("Other"), registry_text_value("b", "2")));

  // The value was written as "a", so deletion ignores case too. Deleting it a second time is an
  // error, not a silent success.
  ASSERT_TRUE(registry_.delete_value(HKCU, test_.key("Other"), "A"));
  EXPECT_THAT(values_of(registry_, test_.key("Other")), ElementsAre(registry_text_value("b", "2")));
  EXPECT_FALSE(registry_.delete_value(HKCU, test_.key("Other"), "a"));

  // Branch and Leaf go with their parent, and the sibling Other must survive.
  ASSERT_TRUE(registry_.delete_tree(HKCU, test_.key("tree")));
  EXPECT_THAT(subkeys_of(registry_, test_.base()), ElementsAre("Other"));
  EXPECT_FALSE(registry_.delete_tree(HKCU, test_.key("Tree")));
}

TEST_F(RegistryContractTest, ARootKeyIsNeverDeleted) {
  // An empty path names the hive's root, so carrying this out would take the user's whole hive.
  Status refused = registry_.delete_tree(HKCU, "");
  EXPECT_FALSE(refused);
  EXPECT_TRUE(registry_.open_key(HKCU, test_.base()));
}

TEST_F(RegistryContractTest, MissingKeysAreErrors) {
  const std::string missing = test_.key("Missing");
  EXPECT_FALSE(registry_.open_key(HKCU, missing));
  EXPECT_FALSE(registry_.set_value(HKCU, missing, registry_text_value("v", "x")));
  EXPECT_FALSE(registry_.delete_value(HKCU, missing, "v"));
  EXPECT_FALSE(registry_.open_key(HKCU, missing)) << "a failed write must not create the key";
  auto base = registry_.open_key(HKCU, test_.base());
  ASSERT_TRUE(base);
  EXPECT_FALSE((*base)->open("Missing"));
}

// The collectors' open: a missing key is no error, only nothing to read.
TEST_F(RegistryContractTest, OpenExistingKeyAnswersNoneOnlyForAMissingKey) {
  // Writing a value never creates its key, so this relies on the base key existing once the
  // fixture is built.
  ASSERT_TRUE(registry_.set_value(HKCU, test_.base(), registry_text_value("v", "x")));
  auto missing = registry_.open_existing_key(HKCU, test_.key("Missing\Deeper"));
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_FALSE(missing->has_value());
  auto present = registry_.open_existing_key(HKCU, test_.base());
  ASSERT_TRUE(present) << present.error();
  // Three layers are told apart: the call's result, the optional that says whether the key exists,
  // and the key itself.
  ASSERT_TRUE(present->has_value());
  auto values = (**present)->values_strict();
  ASSERT_TRUE(values) << values.error();
  EXPECT_THAT(*values, ElementsAre(registry_text_value("v", "x")));
}

TEST_F(RegistryContractTest, WritesSetTheKeysLastWriteTime) {
  using std::chrono::seconds;
  // The two clock readings bracket both writes, so a stamp left unset or taken in a wrong unit
  // falls outside them.
  const RegistryTime before = std::chrono::system_clock::now();
  ASSERT_TRUE(registry_.create_key(HKCU, test_.key("Timed")));
  ASSERT_TRUE(registry_.set_value(HKCU, test_.key("Timed"), registry_number_value("v", 1)));
  const RegistryTime after = std::chrono::system_clock::now();

  auto info = (*registry_.open_key(HKCU, test_.key("Timed")))->info();
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->last_write.has_value());
  // The registry's clock ticks in 100 ns steps and may lag the system clock slightly.
  EXPECT_GE(*info->last_write, before - seconds(2));
  EXPECT_LE(*info->last_write, after + seconds(2));
}

TEST_F(RegistryContractTest, RootKeysOpenByEmptyPath) {
  for (RegistryHive hive : {RegistryHive::current_user, RegistryHive::local_machine}) {
    auto root = registry_.open_key(hive, "");
    EXPECT_TRUE(root) << hive_short_name(hive) << ": " << root.error();
  }
}

// The .reg fixture loads the same way into either registry (on Windows through
// reg.exe): escapes, every type, continued hex lines and both kinds of deletion.
TEST_F(RegistryContractTest, RegFixtureLoadsWithEveryTypeAndDeletion) {
  ASSERT_TRUE(test_.load_fixture("types.reg"));
  const std::string types = test_.key("Types");
  // Bytes 0 to 31 in order, the leading zero included, so a reader that stops at a zero byte or
  // drops a continued line is caught.
  std::string binary;
  for (int i = 0; i < 32; ++i) binary.push_back(static_cast<char>(i));
  // The whole set is compared, so a value the fixture deletes again must not linger. The Qword is
  // stored low byte first: bytes 01 to 08 read as 0x0807060504030201.
  EXPECT_THAT(values_of(registry_, types),
              UnorderedElementsAreArray(std::vector<RegistryValue>{
                  registry_text_value("", "default text"),
                  registry_text_value("Plain", "hello"),
                  registry_text_value("Quote \"and\" back\\slash", "a \"quoted\" C:\\path\\"),
                  registry_text_value("Expand", "%TEMP%\\x", reg_type::expand_sz),
                  registry_multi_text_value("Multi", {"one", "two"}),
                  registry_number_value("Dword", 255),
                  registry_number_value("Qword", 0x0807060504030201ULL, reg_type::qword),
                  {"Binary", reg_type::binary, binary},
                  {"None", reg_type::none, ""},
                  registry_text_value("Unicode", "grüße ✓"),
              }));
  // Types must be the only key left once the fixture's deletions have run.
  EXPECT_THAT(subkeys_of(registry_, test_.base()), ElementsAre("Types"));
}

TEST_F(RegistryContractTest, AnEmptyKeyListsNothing) {
  ASSERT_TRUE(registry_.create_key(HKCU, test_.key("Empty")));
  auto key = registry_.open_key(HKCU, test_.key("Empty"));
  ASSERT_TRUE(key);
  // The fallbacks are deliberately not empty: a failed read yields "x" and fails the test instead
  // of passing as an empty key.
  EXPECT_THAT((*key)->subkey_names().value_or({"x"}), IsEmpty());
  EXPECT_THAT((*key)->values().value_or({{"x", 0, ""}}), IsEmpty());
}

}  // namespace
}  // namespace corvantix::platform
