// The registry engine over a fixture tree loaded into the registry of the build (the
// emulated one on Linux, the real one through reg.exe on Windows).
#include "modules/engine_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "fixtures/registry/test_registry.h"
#include "modules/regex.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using corvantix::testing::TempRoot;
using corvantix::testing::TestRegistry;
using platform::RegistryValue;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace reg_type = platform::reg_type;

// The other settings keep the defaults of RegistryRule, so each test sets just those it is about.
RegistryRule rule_at(std::string hive, std::string key_path) {
  RegistryRule rule;
  rule.hive = std::move(hive);
  rule.key_path = std::move(key_path);
  return rule;
}

// The id and name are fixed because tests look for them in the results and in the diagnostics.
Manifest registry_module(RegistryRule rule) {
  Manifest m;
  m.id = "user-registry";
  m.name = "User registry";
  m.engine = EngineKind::registry;
  m.registry = std::move(rule);
  return m;
}

// A clock that the test sets; the engine reads "now" from the context.
class FixedClock final : public platform::Clock {
 public:
  explicit FixedClock(platform::TimePoint t) : t_(t) {}
  platform::TimePoint now() const override { return t_; }
  // The two conversions return fixed values whatever they are given; now() is the one that carries
  // meaning for these tests.
  platform::LocalTime to_local(platform::TimePoint) const override { return {}; }
  platform::TimePoint from_local(const platform::LocalTime&) const override { return t_; }

 private:
  platform::TimePoint t_;
};

// The tests rely on this tree below the fixture's root: A, A\B, A\B\C, A\B\C\D and A\B\C\D\E, with
// Z beside A. Values starting with Mru lie in the root, in A and in A\B\C\D, and Z holds mrulower.
// Adding a key or value to the fixture changes the exact lists expected below.
class RegistryEngineTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test walks a tree that was
  // only partly loaded.
  void SetUp() override {
    Status loaded = test_.load_fixture("engine_tree.reg");
    ASSERT_TRUE(loaded) << loaded.error();
  }

  // The rule's key path is relative to the fixture's root key.
  RegistryRule rule(std::string relative = "") const {
    return rule_at("HKCU", relative.empty() ? test_.base() : test_.key(relative));
  }

  // Reported paths start with the short hive name, even when the rule spells it HKEY_CURRENT_USER
  // or in lower case.
  std::string path(const std::string& relative = "") const {
    return "HKCU\\" + (relative.empty() ? test_.base() : test_.key(relative));
  }

  ScanResult scan(RegistryRule r, RegistryEngineHooks hooks = {}) {
    // A diagnostic hook supplied by the test is kept; otherwise messages gather in diagnostics_.
    // The hooks are a copy, so the caller's object is not changed.
    if (!hooks.diagnostic) {
      hooks.diagnostic = [this](std::string_view m) { diagnostics_.emplace_back(m); };
    }
    return run_registry_engine(root_.ctx(), test_.registry(), registry_module(std::move(r)), hooks);
  }

  // Keeps the order of the result, so tests that use ElementsAre also check the order of the walk.
  static std::vector<std::string> paths(const ScanResult& result) {
    std::vector<std::string> out;
    for (const ScanItem& item : result.items) out.push_back(item.path);
    return out;
  }

  // "path|value name" per value item.
  static std::vector<std::string> values(const ScanResult& result) {
    std::vector<std::string> out;
    for (const ScanItem& item : result.items) {
      EXPECT_EQ(item.kind, ItemKind::registry_value);
      out.push_back(item.path + "|" + item.value_name.value_or("<none>"));
    }
    return out;
  }

  TempRoot root_;
  // Built from root_, so it has to stay declared after it. Members are destroyed in reverse, which
  // lets the test registry go before the root it uses.
  TestRegistry test_{root_};
  std::vector<std::string> diagnostics_;
};

TEST_F(RegistryEngineTest, KeyModeReportsSubKeysToFourLevelsButNeverTheRoot) {
  RegistryRule r = rule();
  r.recursive = true;
  ScanResult result = scan(r);
  // A parent comes before its sub-keys, and the whole branch of A before its sibling Z. A\B\C\D\E
  // is missing because it lies on the fifth level and the rule sets no depth of its own.
  EXPECT_THAT(paths(result),
              ElementsAre(path("A"), path("A\\B"), path("A\\B\\C"), path("A\\B\\C\\D"), path("Z")));
  for (const ScanItem& item : result.items) {
    EXPECT_EQ(item.kind, ItemKind::registry_key);
    EXPECT_EQ(item.group, "Registry keys");
    EXPECT_EQ(item.group_icon, "\U0001F5C2\uFE0F");
    EXPECT_EQ(item.value_name, std::nullopt);
  }
  EXPECT_THAT(diagnostics_, IsEmpty());
}

TEST_F(RegistryEngineTest, KeyModeSwitchesAndDepth) {
  struct Case {
    const char* name;
    bool recursive;
    std::optional<std::uint32_t> max_depth;
    std::optional<bool> return_keys;
    std::vector<std::string> expected;
  };
  // Depth counts levels below the root: A and Z are 1, A\B\C\D is 4 and A\B\C\D\E is 5. An unset
  // depth stops at 4, but 9 is honoured, so 4 is a default and not a ceiling. Without recursion
  // the list is empty because the root itself is not reported.
  const std::vector<Case> cases = {
      {"returnKeys false reports nothing", true, std::nullopt, false, {}},
      {"returnKeys true is the default",
       true,
       std::nullopt,
       true,
       {"A", "A\\B", "A\\B\\C", "A\\B\\C\\D", "Z"}},
      {"without recursion only the root is visited", false, std::nullopt, true, {}},
      {"maxDepth 1", true, 1, std::nullopt, {"A", "Z"}},
      {"maxDepth 0 enters nothing", true, 0, std::nullopt, {}},
      {"maxDepth 9 reaches the fifth level",
       true,
       9,
       std::nullopt,
       {"A", "A\\B", "A\\B\\C", "A\\B\\C\\D", "A\\B\\C\\D\\E", "Z"}},
  };
  for (const Case& c : cases) {
    RegistryRule r = rule();
    r.recursive = c.recursive;
    r.max_depth = c.max_depth;
    r.return_keys = c.return_keys;
    // The table holds names relative to the fixture; they are widened to full paths here because
    // the root key is known only at run time.
    std::vector<std::string> expected;
    for (const std::string& e : c.expected) expected.push_back(path(e));
    EXPECT_THAT(paths(scan(r)), ElementsAreArray(expected)) << c.name;
  }
}

TEST_F(RegistryEngineTest, HiveNamesAndKeyPathSpellings) {
  struct Case {
    std::string hive;
    std::string key_path;
    bool finds;
  };
  const std::string base = test_.base();
  // Backslashes around the key path are trimmed and the hive name is matched without regard to
  // case. The hive name must otherwise fit exactly: a leading space, a trailing backslash or an
  // extra letter finds nothing.
  const std::vector<Case> cases = {
      {"HKCU", base, true},
      {"hkcu", base, true},
      {"HKEY_CURRENT_USER", base, true},
      {"hkey_current_user", base, true},
      {"HKCU", "\\\\" + base, true},
      {"HKCU", base + "\\", true},
      {"HKCU", "\\" + base + "\\", true},
      {" HKCU", base, false},
      {"HKCU\\", base, false},
      {"HKCUX", base, false},
      {"HKCU", base + "\\NoSuchKey", false},
  };
  for (const Case& c : cases) {
    RegistryRule r = rule_at(c.hive, c.key_path);
    r.recursive = true;
    // Depth 1 limits a successful walk to A and Z, enough to show that the intended key was
    // opened.
    r.max_depth = 1;
    const std::vector<std::string> found = paths(scan(r));
    if (c.finds) {
      EXPECT_THAT(found, ElementsAre(path("A"), path("Z"))) << c.hive << " " << c.key_path;
    } else {
      EXPECT_THAT(found, IsEmpty()) << c.hive << " " << c.key_path;
    }
  }
}

TEST_F(RegistryEngineTest, NamePatternReportsMatchingValuesOfEveryVisitedKeyIncludingTheRoot) {
  RegistryRule r = rule();
  r.recursive = true;
  // The pattern is case-sensitive, so mrulower in Z is visited but not reported.
  r.value_name_pattern = "^Mru";
  // In value mode the key switch and the age limit play no part.
  r.return_keys = false;
  // 100000 days is more than 270 years, and the keys were just written. If the limit applied here,
  // the result would be empty.
  r.older_than_days = 100000;
  ScanResult result = scan(r);
  EXPECT_THAT(values(result), ElementsAre(path() + "|MruRoot", path("A") + "|MruList",
                                          path("A\\B\\C\\D") + "|MruDeep"));
  for (const ScanItem& item : result.items) {
    EXPECT_EQ(item.group, "Registry values");
    EXPECT_EQ(item.group_icon, "\U0001F511");
  }
}

TEST_F(RegistryEngineTest, PatternsOfNamesAndData) {
  struct Case {
    const char* name;
    std::optional<std::string> name_pattern;
    std::optional<std::string> data_pattern;
    std::vector<std::string> expected;  // "key|value" relative to the fixture root
  };
  // Numbers are matched in decimal and binary data as lower-case hex pairs. When both patterns are
  // set, one value has to satisfy both: "^B" fits Big and Blob in A, but only Big has the data
  // 256. "^Bl" fits Blob alone, whose data is 01ab, so nothing is left.
  const std::vector<Case> cases = {
      {"case folding switched on by the pattern",
       "(?i)^mru",
       std::nullopt,
       {"|MruRoot", "A|MruList", "A\\B\\C\\D|MruDeep", "Z|mrulower"}},
      {"no implicit anchors",
       "ru",
       std::nullopt,
       {"|MruRoot", "A|MruList", "A\\B\\C\\D|MruDeep", "Z|mrulower"}},
      {"the default value has the empty name", "^$", std::nullopt, {"A|"}},
      {"a DWORD in decimal", std::nullopt, "^255$", {"A|Count"}},
      {"binary data as lower-case hex", std::nullopt, "01ab", {"A|Blob"}},
      {"hex is not upper-case", std::nullopt, "01AB", {}},
      {"a text value", std::nullopt, "^level", {"A\\B\\C\\D|MruDeep"}},
      {"both patterns must match", "^B", "^256$", {"A|Big"}},
      {"both patterns, one fails", "^Bl", "^256$", {}},
  };
  for (const Case& c : cases) {
    RegistryRule r = rule();
    r.recursive = true;
    r.value_name_pattern = c.name_pattern;
    r.value_data_pattern = c.data_pattern;
    std::vector<std::string> expected;
    for (const std::string& e : c.expected) {
      // Splits the entry at the bar. For "|MruRoot" the bar is at 0, so the key part is empty and
      // path("") gives the fixture's root; for "A|" the value name stays empty.
      const std::size_t bar = e.find('|');
      expected.push_back(path(e.substr(0, bar)) + e.substr(bar));
    }
    EXPECT_THAT(values(scan(r)), ElementsAreArray(expected)) << c.name;
  }
}

TEST_F(RegistryEngineTest, ClassesOfPatternsKnowUnicode) {
  // Without regular expressions the pattern would match nothing, so the test is skipped instead of
  // failing.
  if (!Regex::available()) GTEST_SKIP() << kRegexUnavailable;
  // Adds to the loaded tree, so it has to come before the scan.
  ASSERT_TRUE(test_.registry().set_value(platform::RegistryHive::current_user, test_.key("Z"),
                                         platform::registry_text_value("Zähler٣", "x")));
  RegistryRule r = rule("Z");
  // \w must accept the ä and \d the Arabic-Indic digit three at the end. mrulower, in the same
  // key, ends in a letter and is not matched. The rule needs no recursion, because values of the
  // starting key are searched too.
  r.value_name_pattern = "^\\w+\\d$";
  EXPECT_THAT(values(scan(r)), ElementsAre(path("Z") + "|Zähler٣"));
}

// Taking a broken pattern as absent would turn a value search into a report of every
// sub-key, all of them offered for deletion; it matches nothing instead.
TEST_F(RegistryEngineTest, APatternThatDoesNotCompileMatchesNothingAndSaysSo) {
  struct Case {
    std::optional<std::string> name_pattern;
    std::optional<std::string> data_pattern;
    std::string member;
  };
  // The patterns are an unclosed group, a range in reverse order and a look-behind, which is not
  // accepted either. In the last case the name pattern is sound, but it must not be used alone:
  // that would report each Mru value whatever its data.
  const std::vector<Case> cases = {
      {"(", std::nullopt, "valueNamePattern"},
      {std::nullopt, "[z-a]", "valueDataPattern"},
      {"^Mru", "(?<=x)y", "valueDataPattern"},
  };
  for (const Case& c : cases) {
    diagnostics_.clear();
    RegistryRule r = rule();
    r.recursive = true;
    r.value_name_pattern = c.name_pattern;
    r.value_data_pattern = c.data_pattern;
    ScanResult result = scan(r);
    EXPECT_THAT(result.items, IsEmpty()) << c.member;
    // One message for the whole scan, not one for each key visited.
    ASSERT_EQ(diagnostics_.size(), 1u) << c.member;
    EXPECT_THAT(diagnostics_[0], HasSubstr(c.member));
    EXPECT_THAT(diagnostics_[0], HasSubstr("user-registry"));
    // In a build without regular expressions the same member is named, but the message has to give
    // that as the reason.
    if (!Regex::available()) {
      EXPECT_THAT(diagnostics_[0],
                  HasSubstr("regular expressions are not available in this build"));
    }
  }
}

TEST_F(RegistryEngineTest, ItemsCarryFreshIdsAndTheKeysWriteTimeInWholeSeconds) {
  // SetUp has already loaded the fixture, so the keys' write times usually lie before this
  // instant. That is why the distance below is taken as an absolute value.
  const auto before = std::chrono::system_clock::now();
  RegistryRule r = rule();
  r.recursive = true;
  r.value_name_pattern = "^Mru";
  ScanResult result = scan(r);
  ASSERT_EQ(result.items.size(), 3u);
  EXPECT_EQ(result.module_id, "user-registry");
  EXPECT_EQ(result.module_name, "User registry");
  EXPECT_EQ(result.total_size, 0u);
  std::set<std::string> ids;
  for (const ScanItem& item : result.items) {
    ids.insert(item.id);
    EXPECT_EQ(item.id.size(), 36u);
    // In a UUID's text form, index 14 is the version digit: 8 digits, a hyphen, 4 digits and a
    // hyphen come before it. A 4 marks a random UUID.
    EXPECT_EQ(item.id[14], '4');
    EXPECT_EQ(item.size, 0u);
    EXPECT_EQ(item.last_accessed, std::nullopt);
    EXPECT_TRUE(item.meta.get().is_null());
    ASSERT_TRUE(item.last_modified.has_value());
    // No remainder after division by one second means that any fraction was cut off.
    EXPECT_EQ(item.last_modified->time_since_epoch() % std::chrono::seconds(1),
              std::chrono::nanoseconds(0));
    // Written when the fixture was loaded, moments ago.
    EXPECT_LT(std::chrono::abs(*item.last_modified - before), std::chrono::minutes(10));
  }
  // A set drops duplicates, so three entries prove that the three ids differ.
  EXPECT_EQ(ids.size(), 3u);
}

TEST_F(RegistryEngineTest, AgeLimitComparesWriteTimesWithNowMinusWholeDays) {
  // The fixture's keys were all written just now; the engine's clock moves instead.
  const auto now = std::chrono::system_clock::now();
  struct Case {
    std::chrono::hours clock_ahead;
    std::uint32_t days;
    bool reported;
  };
  // The cutoff is the clock minus the days. With the clock 31 days ahead and a limit of 30, it
  // falls one day after the keys were written, so they are old enough; at 29 days it falls one day
  // before, and they are not. Four billion days is about eleven million years, and the subtraction
  // must not wrap round to a cutoff that would report keys.
  const std::vector<Case> cases = {
      {std::chrono::hours(24 * 31), 30, true},
      {std::chrono::hours(24 * 29), 30, false},
      {std::chrono::hours(24), 0, true},
      {std::chrono::hours(0), 1, false},
      // A cutoff before the clock's range: no key is that old.
      {std::chrono::hours(0), 4'000'000'000u, false},
  };
  for (const Case& c : cases) {
    // The engine asks the context for the time, so the clock has to be replaced before each scan.
    root_.ctx().clock = std::make_unique<FixedClock>(now + c.clock_ahead);
    RegistryRule r = rule();
    r.recursive = true;
    // Stops at A and Z, which is why a reported case expects exactly two paths.
    r.max_depth = 1;
    r.older_than_days = c.days;
    EXPECT_EQ(paths(scan(r)).size(), c.reported ? 2u : 0u)
        << c.days << " days, clock " << c.clock_ahead.count() << " h ahead";
  }
}

// Wraps a registry and tells the test which sub-keys the walk opens.
class WatchedKey final : public platform::RegistryKey {
 public:
  // An empty path marks the key where the walk starts; the names passed to the callback are
  // relative to it.
  WatchedKey(std::unique_ptr<platform::RegistryKey> inner, std::string path,
             std::function<void(const std::string&)> opened)
      : inner_(std::move(inner)), path_(std::move(path)), opened_(std::move(opened)) {}
  Result<platform::RegistryKeyInfo> info() const override { return inner_->info(); }
  Result<std::vector<std::string>> subkey_names() const override { return inner_->subkey_names(); }
  Result<std::vector<RegistryValue>> values() const override { return inner_->values(); }
  Result<std::optional<RegistryValue>> value(std::string_view name) const override {
    return inner_->value(name);
  }
  Result<std::unique_ptr<platform::RegistryKey>> open(std::string_view subkey) const override {
    // The real key is opened first, and a failure is passed on as it is, so the callback hears of
    // successful opens only.
    auto sub = inner_->open(subkey);
    if (!sub) return std::move(sub).take_error();
    // Opening A from the start gives "A", and opening B from there gives "A\B", with no leading
    // backslash.
    std::string path = path_.empty() ? std::string(subkey) : path_ + "\\" + std::string(subkey);
    opened_(path);
    // The sub-key is wrapped in turn. Returned bare, it would hide from the test whatever is
    // opened below the first level.
    return std::unique_ptr<platform::RegistryKey>(
        std::make_unique<WatchedKey>(std::move(*sub), std::move(path), opened_));
  }

 private:
  std::unique_ptr<platform::RegistryKey> inner_;
  std::string path_;
  std::function<void(const std::string&)> opened_;
};

class WatchedRegistry final : public platform::Registry {
 public:
  // Holds the registry by reference without owning it, so the wrapped registry must outlive this
  // object and the keys opened through it.
  WatchedRegistry(const platform::Registry& inner, std::function<void(const std::string&)> opened)
      : inner_(inner), opened_(std::move(opened)) {}
  Result<std::unique_ptr<platform::RegistryKey>> open_key(platform::RegistryHive hive,
                                                          std::string_view path) const override {
    // Opening the starting key is not reported to the callback; just the sub-keys opened from it
    // are.
    auto key = inner_.open_key(hive, path);
    if (!key) return std::move(key).take_error();
    return std::unique_ptr<platform::RegistryKey>(
        std::make_unique<WatchedKey>(std::move(*key), "", opened_));
  }
  // This and the other changing calls go straight to the wrapped registry, since the test watches
  // nothing but opens.
  Status create_key(platform::RegistryHive h, std::string_view p) const override {
    return inner_.create_key(h, p);
  }
  Status set_value(platform::RegistryHive h, std::string_view p,
                   const RegistryValue& v) const override {
    return inner_.set_value(h, p, v);
  }
  Status delete_value(platform::RegistryHive h, std::string_view p,
                      std::string_view n) const override {
    return inner_.delete_value(h, p, n);
  }
  Status delete_tree(platform::RegistryHive h, std::string_view p) const override {
    return inner_.delete_tree(h, p);
  }

 private:
  const platform::Registry& inner_;
  std::function<void(const std::string&)> opened_;
};

TEST_F(RegistryEngineTest, RunningOutOfTimeEndsTheWalkAtEveryLevelKeepingWhatWasFound) {
  // Time passes only when the walk opens A\B\C: the budget is spent from then on.
  std::chrono::milliseconds elapsed{0};
  // The callback and the hook below capture elapsed by reference, so opening one key moves the
  // time that the engine reads next. No real waiting is involved, and the result does not depend
  // on the speed of the machine.
  WatchedRegistry watched(test_.registry(), [&](const std::string& opened) {
    if (opened == "A\\B\\C") elapsed = kRegistryWalkBudget + std::chrono::milliseconds(1);
  });
  RegistryRule r = rule();
  r.recursive = true;
  RegistryEngineHooks hooks;
  hooks.elapsed = [&] { return elapsed; };
  // Calls the engine directly, because scan() would pass the plain registry instead of the watched
  // one.
  ScanResult result = run_registry_engine(root_.ctx(), watched, registry_module(r), hooks);
  // A and A\B came before; A\B\C and below, and the sibling Z after it, are cut off.
  EXPECT_THAT(paths(result), ElementsAre(path("A"), path("A\\B")));
  // The budget plus one millisecond, which puts the budget at 3000 ms. If kRegistryWalkBudget
  // changes, this number has to change with it.
  EXPECT_EQ(result.elapsed_ms, 3001u);
}

TEST(RegistryEngine, AModuleWithoutARuleFindsNothing) {
  TempRoot root;
  TestRegistry test(root);
  Manifest m = registry_module(rule_at("HKCU", test.base()));
  // The manifest still names the registry engine but has no rule. The result must carry the
  // module's id all the same, so that an empty scan can be told apart by module.
  m.registry.reset();
  ScanResult result = run_registry_engine(root.ctx(), test.registry(), m);
  EXPECT_EQ(result.module_id, "user-registry");
  EXPECT_THAT(result.items, IsEmpty());
}

TEST(RegistryDataText, EachTypeAsThePatternSeesIt) {
  // Longer than the 4096 bytes that are converted, so the last case can show the cut.
  const std::string long_binary(5000, '\xAB');
  struct Case {
    const char* name;
    RegistryValue value;
    std::string text;
  };
  // Text data is UTF-16 with the low byte first, so "a" is the two bytes 61 00. Literals with NUL
  // bytes need an explicit length, or they would end at the first one. A number whose data has the
  // wrong length is shown as hex: three bytes in a dword give 010203. The big-endian bytes 00 00
  // 01 00 give 256.
  const std::vector<Case> cases = {
      {"text", platform::registry_text_value("", "grüße"), "grüße"},
      {"every NUL at the end goes", {"", reg_type::sz, std::string("a\0b\0\0\0\0\0", 8)}, "ab"},
      {"a NUL inside a text stays",
       {"", reg_type::sz, std::string("a\0\0\0b\0\0\0", 8)},
       std::string("a\0b", 3)},
      {"an odd last byte is ignored", {"", reg_type::sz, std::string("a\0b", 3)}, "a"},
      {"an unpaired surrogate", {"", reg_type::sz, std::string("\x00\xD8x\0", 4)}, "\uFFFDx"},
      {"expand texts stay unexpanded",
       platform::registry_text_value("", "%TEMP%", reg_type::expand_sz), "%TEMP%"},
      {"a list's texts on lines", platform::registry_multi_text_value("", {"a", "b", "c"}),
       "a\nb\nc"},
      {"an empty list", {"", reg_type::multi_sz, std::string("\0\0", 2)}, ""},
      {"dword", platform::registry_number_value("", 255), "255"},
      {"dword, largest", platform::registry_number_value("", 0xFFFFFFFF), "4294967295"},
      {"dword of three bytes", {"", reg_type::dword, "\x01\x02\x03"}, "010203"},
      {"big-endian dword", {"", reg_type::dword_big_endian, std::string("\0\0\x01\x00", 4)}, "256"},
      {"qword", platform::registry_number_value("", 0xFFFFFFFFFFFFFFFFULL, reg_type::qword),
       "18446744073709551615"},
      {"qword of four bytes", {"", reg_type::qword, std::string("\x0A\0\0\0", 4)}, "0a000000"},
      {"binary", {"", reg_type::binary, "\x01\xAB"}, "01ab"},
      {"no data", {"", reg_type::none, ""}, ""},
      {"only the first 4096 bytes",
       {"", reg_type::binary, long_binary},
       [] {
         // Two hex digits for each byte, so 4096 bytes give 8192 characters: the limit counts
         // bytes of data, not characters of text.
         std::string s;
         for (int i = 0; i < 4096; ++i) s += "ab";
         return s;
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(registry_data_text(c.value), c.text) << c.name;
}

}  // namespace
}  // namespace corvantix
