// The emulated registry beyond the common contract: .reg import and export, the store
// on disk, and the write stamps that age tests need.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "core/text.h"
#include "fixtures/registry/test_registry.h"
#include "modules/engine_registry.h"
#include "platform/linux/standin.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "support/temp_root.h"
#include "support/test_paths.h"

namespace corvantix::testing {

// Feeds .reg text to the emulated registry and reads the outcome back through opened keys,
// exports, the hive files on disk and write times. It also defines TestRegistry, which moves
// fixture text below a key of its own before importing it. The registries work on the host folder
// of a TempRoot, so tests that need a clean hive make a fresh root, and a second registry over the
// same root sees the first one's writes. Tests of age pass in a clock and change its time between
// writes.
std::string registry_fixture(const std::string& file_name) {
  std::ifstream in(::corvantix::testing::fixtures_dir() + "/registry/" + file_name,
                   std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened leaves the text empty, so a misspelt fixture name shows up later,
  // in the import or the comparison, and not as a read error here.
  out << in.rdbuf();
  return out.str();
}

namespace {

// Puts `base` under HKEY_CURRENT_USER in place of the fixture key wherever that key stands in the
// text, in plain section lines and deletion lines alike. Text without the fixture key comes back
// unchanged.
std::string moved_below(std::string text, const std::string& base) {
  const std::string to = "HKEY_CURRENT_USER\\" + base;
  // The search goes on behind the inserted text. Starting again at `at` would loop without end if
  // the new key contained the fixture key.
  for (std::size_t at = text.find(kFixtureKey); at != std::string::npos;
       at = text.find(kFixtureKey, at + to.size())) {
    text.replace(at, kFixtureKey.size(), to);
  }
  return text;
}

}  // namespace

// The random UUID in the base key keeps two objects over one root apart. A constructor has no
// status to return, so a failed creation is recorded as a test failure and construction still
// completes.
TestRegistry::TestRegistry(TempRoot& root)
    : root_(root),
      registry_(platform::linux_standin::make_registry(root.host_root())),
      base_("Software\\CorvantixTest\\" + platform::uuid_v4(*root.ctx().random)) {
  if (Status made = registry_->create_key(platform::RegistryHive::current_user, base_); !made) {
    ADD_FAILURE() << "creating HKCU\\" << base_ << ": " << made.error();
  }
}

// No key is deleted here; the hive files lie below the root's host folder.
TestRegistry::~TestRegistry() = default;

// An empty `relative` stands for the base key itself, without a trailing backslash.
std::string TestRegistry::key(const std::string& relative) const {
  return relative.empty() ? base_ : base_ + "\\" + relative;
}

Status TestRegistry::load(const std::string& reg_text) {
  const auto& emulated = static_cast<const platform::linux_standin::EmulatedRegistry&>(*registry_);
  return emulated.import_reg(moved_below(reg_text, base_));
}

Status TestRegistry::load_fixture(const std::string& file_name) {
  return load(registry_fixture(file_name));
}

}  // namespace corvantix::testing

namespace corvantix::platform::linux_standin {
namespace {

using corvantix::testing::registry_fixture;
using corvantix::testing::TempRoot;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr auto HKCU = RegistryHive::current_user;
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// Writes the low byte of each UTF-16 unit first, as the FF FE mark announces: "ü" (U+00FC) becomes
// FC 00.
std::string utf16le_with_bom(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (char16_t c : utf8_to_utf16(utf8)) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// Expects the byte order mark to be cut off already; an odd last byte is dropped.
std::string utf8_of_utf16le(std::string_view bytes) {
  std::u16string wide;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Without the casts to unsigned char, a byte such as FC would be sign-extended and spill ones
    // into the high half of the unit.
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return utf16_to_utf8(wide);
}

// A key that does not open comes back as one bracketed entry holding the error, so a failed
// matcher prints the reason. A listing that fails gives an empty list.
std::vector<std::string> subkeys(const Registry& registry, std::string_view path) {
  auto key = registry.open_key(HKCU, path);
  if (!key) return {"<" + key.error() + ">"};
  return (*key)->subkey_names().value_or({});
}

// Unlike subkeys, this hides a failed open: an empty result can mean a missing key as well as a
// key without values.
std::vector<RegistryValue> values(const Registry& registry, std::string_view path) {
  auto key = registry.open_key(HKCU, path);
  if (!key) return {};
  return (*key)->values().value_or({});
}

class EmulatedRegistryTest : public ::testing::Test {
 protected:
  // Must stay ahead of registry_, whose initialiser takes the host folder from it; members are
  // built in order of declaration.
  TempRoot root_;
  std::unique_ptr<EmulatedRegistry> registry_ = make_registry(root_.host_root());
};

TEST_F(EmulatedRegistryTest, ImportReadsEveryLineFormOfRegedit) {
  struct Case {
    const char* name;
    std::string body;                     // after the header
    std::vector<RegistryValue> expected;  // values of HKCU\K after the import
  };
  // The bodies are escaped twice, once for C++ and once for the .reg format: in the escape case
  // the file holds "q\"n\\" and the name read is q"n\. A dword is stored as four bytes, lowest
  // first, so dword:2 is 02 00 00 00, and data with zero bytes needs an explicit length because a
  // plain literal would end at the first zero. In the replacement case the value takes the new
  // type and data but keeps its first spelling, Name.
  const std::vector<Case> cases = {
      {"default value and plain text",
       "[HKEY_CURRENT_USER\\K]\n@=\"d\"\n\"a\"=\"b\"\n",
       {registry_text_value("", "d"), registry_text_value("a", "b")}},
      {"escapes in names and data",
       "[HKEY_CURRENT_USER\\K]\n\"q\\\"n\\\\\"=\"x\\\\\\\"y\\\\\"\n",
       {registry_text_value("q\"n\\", "x\\\"y\\")}},
      {"an unknown escape stays as written",
       "[HKEY_CURRENT_USER\\K]\n\"n\"=\"a\\tb\"\n",
       {registry_text_value("n", "a\\tb")}},
      {"dword in either case",
       "[HKEY_CURRENT_USER\\K]\n\"d\"=DWORD:FF\n",
       {registry_number_value("d", 255)}},
      {"hex continued over lines",
       "[HKEY_CURRENT_USER\\K]\n\"b\"=hex:01,02,\\\n  03,\\\n\t04\n",
       {{"b", reg_type::binary, "\x01\x02\x03\x04"}}},
      {"typed hex",
       "[HKEY_CURRENT_USER\\K]\n\"e\"=hex(2):41,00,00,00\n\"t\"=hex(1234):ff\n",
       {{"e", reg_type::expand_sz, std::string("A\0\0\0", 4)}, {"t", 0x1234, "\xFF"}}},
      {"empty data",
       "[HKEY_CURRENT_USER\\K]\n\"n\"=hex(0):\n\"b\"=hex:\n",
       {{"n", reg_type::none, ""}, {"b", reg_type::binary, ""}}},
      {"a later line replaces a value of the same name in any case",
       "[HKEY_CURRENT_USER\\K]\n\"Name\"=\"1\"\n\"NAME\"=dword:2\n",
       {{"Name", reg_type::dword, std::string("\x02\0\0\0", 4)}}},
      {"value deleted",
       "[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n\"b\"=\"2\"\n\"a\"=-\n",
       {registry_text_value("b", "2")}},
      {"comments, blank lines, CR LF and short root names",
       "; note\r\n\r\n[HKCU\\K]\r\n  ; indented note\r\n\"a\"=\"1\"\r\n",
       {registry_text_value("a", "1")}},
  };
  for (const Case& c : cases) {
    // A root for each case, so the values of K come from that body alone.
    TempRoot fresh;
    auto registry = make_registry(fresh.host_root());
    Status imported = registry->import_reg(std::string(kHeader) + c.body);
    ASSERT_TRUE(imported) << c.name << ": " << imported.error();
    EXPECT_EQ(values(*registry, "K"), c.expected) << c.name;
  }
}

TEST_F(EmulatedRegistryTest, ImportTakesUtf16WithBomAndUtf8WithOrWithoutBom) {
  // Key, value name and data each hold a non-ASCII character, so a wrong decoding shows either as
  // a key not found or as a differing value.
  const std::string text = std::string(kHeader) + "[HKEY_CURRENT_USER\\Grüße]\n\"ü\"=\"✓\"\n";
  for (const std::string& bytes : {text, "\xEF\xBB\xBF" + text, utf16le_with_bom(text)}) {
    TempRoot fresh;
    auto registry = make_registry(fresh.host_root());
    ASSERT_TRUE(registry->import_reg(bytes));
    EXPECT_THAT(values(*registry, "Grüße"), ElementsAre(registry_text_value("ü", "✓")));
  }
}

TEST_F(EmulatedRegistryTest, KeyDeletionLinesRemoveWholeTreesAndIgnoreTheirValues) {
  // Lines take effect in file order: Gone is created with Deep below it, then removed as a tree.
  // The value line after the deletion must not bring the key back, and deleting a key that does
  // not exist is no error.
  ASSERT_TRUE(registry_->import_reg(std::string(kHeader) +
                                    "[HKEY_CURRENT_USER\\Keep\\Gone\\Deep]\n\"v\"=\"1\"\n"
                                    "[HKEY_CURRENT_USER\\Keep\\Stays]\n"
                                    "[-HKEY_CURRENT_USER\\Keep\\Gone]\n\"ignored\"=\"x\"\n"
                                    "[-HKEY_CURRENT_USER\\Never\\There]\n"));
  EXPECT_THAT(subkeys(*registry_, "Keep"), ElementsAre("Stays"));
  // The refused alternative would be a deletion line that creates the parents of the key it looks
  // for.
  EXPECT_FALSE(registry_->open_key(HKCU, "Never"));
}

TEST_F(EmulatedRegistryTest, AWrongLineRefusesTheWholeFileAndNamesTheLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string key = "[HKEY_CURRENT_USER\\K]\n\"ok\"=\"1\"\n";
  const std::vector<Case> cases = {
      {"REGEDIT4\n\n" + key, "first line must be"},
      {std::string(kHeader) + key + "\"bad\"=dword:123456789\n", "line 5:"},
      {std::string(kHeader) + key + "\"bad\"=hex:1,zz\n", "line 5:"},
      {std::string(kHeader) + key + "\"open=\"1\"\n", "line 5:"},
      {std::string(kHeader) + key + "\"s\"=\"unterminated\n", "line 5:"},
      {std::string(kHeader) + key + "\"b\"=hex:01,\\\n", "line 5:"},
      {std::string(kHeader) + key + "[HKEY_NOWHERE\\K]\n", "line 5:"},
      {std::string(kHeader) + key + "[-HKEY_CURRENT_USER]\n", "line 5:"},
      {std::string(kHeader) + key + "[HKEY_CURRENT_USER\\a\\\\b]\n", "line 5:"},
      {std::string(kHeader) + "\"early\"=\"1\"\n", "line 3:"},
  };
  for (const Case& c : cases) {
    Status imported = registry_->import_reg(c.text);
    ASSERT_FALSE(imported) << c.text;
    EXPECT_THAT(imported.error(), HasSubstr(c.message)) << c.text;
    // The good lines come first in the file, so an import that applied lines as it read them would
    // leave K behind. All cases share registry_, and a leftover would also fail the cases after
    // it.
    EXPECT_FALSE(registry_->open_key(HKCU, "K")) << "partly applied: " << c.text;
  }
}

TEST_F(EmulatedRegistryTest, ExportWritesWhatRegExeWrites) {
  ASSERT_TRUE(registry_->import_reg(registry_fixture("export_source.reg")));
  auto exported = registry_->export_reg(HKCU, "Software\\Vendor");
  ASSERT_TRUE(exported) << exported.error();
  ASSERT_THAT(*exported, StartsWith("\xFF\xFE"));
  std::string expected = registry_fixture("export_expected.reg");
  // The expected file is kept with LF line ends; reg.exe writes CR LF.
  std::string crlf;
  // Puts a CR before each LF; a CR already present in the fixture would be doubled.
  for (char c : expected) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  EXPECT_EQ(utf8_of_utf16le(exported->substr(2)), crlf);
  // The length is counted in UTF-16 units, the units of the exported file. In UTF-8 a non-ASCII
  // character takes several bytes and would make its line look too long.
  for (const std::string& line : split_collect(utf8_of_utf16le(exported->substr(2)), '\n')) {
    EXPECT_LE(utf8_to_utf16(line).size(), 81u) << line;  // 80 and the CR
  }
}

TEST_F(EmulatedRegistryTest, ExportThenImportGivesBackEveryKeyAndValue) {
  ASSERT_TRUE(registry_->import_reg(registry_fixture("types.reg")));
  // Texts that a quoted line cannot carry travel as hex(1).
  ASSERT_TRUE(registry_->set_value(HKCU, "Software\\CorvantixTest\\Fixture\\Types",
                                   registry_text_value("Lines", "one\r\ntwo")));
  // Three bytes are no whole number of UTF-16 units, so this value survives only if its raw bytes
  // are exported, not a decoded text.
  ASSERT_TRUE(registry_->set_value(HKCU, "Software\\CorvantixTest\\Fixture\\Types",
                                   {"Odd", reg_type::sz, "abc"}));
  auto first = registry_->export_reg(HKCU, "Software\\CorvantixTest");
  ASSERT_TRUE(first) << first.error();

  TempRoot other;
  auto copy = make_registry(other.host_root());
  ASSERT_TRUE(copy->import_reg(*first));
  const std::string types = "Software\\CorvantixTest\\Fixture\\Types";
  EXPECT_EQ(values(*copy, types), values(*registry_, types));
  // Comparing values covers one key. A second export, equal byte for byte, also covers the other
  // keys, the value types and the order in which they are written.
  auto second = copy->export_reg(HKCU, "Software\\CorvantixTest");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
}

TEST_F(EmulatedRegistryTest, ExportOfAMissingKeyFails) {
  EXPECT_FALSE(registry_->export_reg(HKCU, "Software\\Nothing"));
}

TEST_F(EmulatedRegistryTest, WritesReachTheDiskAndEveryRegistryOverTheSameRoot) {
  ASSERT_TRUE(registry_->create_key(RegistryHive::local_machine, "SOFTWARE\\Vendor"));
  ASSERT_TRUE(registry_->set_value(RegistryHive::local_machine, "SOFTWARE\\Vendor",
                                   registry_number_value("n", 7)));
  // The second registry is given just the host folder, so the key has to reach it through the
  // disk. It is asked for in lower case to show that case does not matter in a lookup.
  auto again = make_registry(root_.host_root());
  auto key = again->open_key(RegistryHive::local_machine, "software\\vendor");
  ASSERT_TRUE(key) << key.error();
  EXPECT_THAT((*key)->values().value_or({}), ElementsAre(registry_number_value("n", 7)));
  // The hives are apart: the key is in HKLM only.
  EXPECT_FALSE(again->open_key(HKCU, "SOFTWARE\\Vendor"));
}

TEST_F(EmulatedRegistryTest, ADamagedHiveFileIsAnErrorNotAnEmptyHive) {
  ASSERT_TRUE(registry_->create_key(HKCU, "K"));
  // Cuts the hive file down to an unfinished JSON object. The same registry object that created K
  // must notice this, so it cannot answer from what it wrote before.
  std::ofstream(root_.host_root() + "/registry/HKCU.json", std::ios::trunc) << "{\"name\":";
  auto key = registry_->open_key(HKCU, "K");
  ASSERT_FALSE(key);
  EXPECT_THAT(key.error(), HasSubstr("damaged"));
  // Writing is refused too: taking the damaged hive for an empty one would replace what is left of
  // it with a new file.
  EXPECT_FALSE(registry_->create_key(HKCU, "Other"));
}

TEST_F(EmulatedRegistryTest, WritesAreStampedWithTheRegistryClock) {
  const RegistryTime t0 = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1};
  RegistryTime now = t0;
  // The clock reads `now` by reference, so each assignment below sets the time of the writes that
  // follow it.
  auto registry = make_registry(root_.host_root(), [&] { return now; });
  ASSERT_TRUE(registry->create_key(HKCU, "Parent\\Child"));
  now = t0 + std::chrono::hours(1);
  ASSERT_TRUE(registry->set_value(HKCU, "Parent\\Child", registry_text_value("v", "1")));
  now = t0 + std::chrono::hours(2);
  ASSERT_TRUE(registry->create_key(HKCU, "Parent\\Second"));

  auto written = [&](std::string_view path) {
    auto key = registry->open_key(HKCU, path);
    return key ? (*key)->info()->last_write : std::nullopt;
  };
  // A value change stamps its key; a new sub-key stamps itself and its parent.
  EXPECT_EQ(written("Parent\\Child"), t0 + std::chrono::hours(1));
  EXPECT_EQ(written("Parent\\Second"), t0 + std::chrono::hours(2));
  // Parent was created at t0 along with Child; Second moves it on to t0 plus two hours.
  EXPECT_EQ(written("Parent"), t0 + std::chrono::hours(2));
  // A root never written has no time.
  auto untouched = registry->open_key(RegistryHive::users, "");
  ASSERT_TRUE(untouched);
  EXPECT_EQ((*untouched)->info()->last_write, std::nullopt);
}

// The age limit against keys written at different times, which only the emulated
// registry can arrange.
TEST_F(EmulatedRegistryTest, RegistryEngineReportsOnlyKeysWrittenBeforeTheCutoff) {
  const RegistryTime now = std::chrono::system_clock::now();
  // The keys are written 31 days, 1 day, and 30 days and one second before `now`, against a limit
  // of 30 days in the rule. The clock reads `stamp` by reference, so it has to be set before the
  // key is created.
  RegistryTime stamp = now - std::chrono::hours(24 * 31);
  auto registry = make_registry(root_.host_root(), [&] { return stamp; });
  ASSERT_TRUE(registry->create_key(HKCU, "Root\\Old"));
  stamp = now - std::chrono::hours(24);
  ASSERT_TRUE(registry->create_key(HKCU, "Root\\Recent"));
  // One second past the limit, to test the edge closely. This creation also stamps Root, which
  // does not appear among the results.
  stamp = now - std::chrono::hours(24 * 30) - std::chrono::seconds(1);
  ASSERT_TRUE(registry->create_key(HKCU, "Root\\JustOver"));

  Manifest module;
  module.id = "ages";
  module.engine = EngineKind::registry;
  module.registry = RegistryRule{"HKCU",       "Root",       true, std::nullopt,
                                 std::nullopt, std::nullopt, 30,   std::nullopt};
  ScanResult result = run_registry_engine(root_.ctx(), *registry, module);
  std::vector<std::string> paths;
  for (const ScanItem& item : result.items) paths.push_back(item.path);
  // JustOver was created last but comes first, so the order is not that of creation.
  EXPECT_THAT(paths, ElementsAre("HKCU\\Root\\JustOver", "HKCU\\Root\\Old"));
}

}  // namespace
}  // namespace corvantix::platform::linux_standin
