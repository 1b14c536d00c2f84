/*
 * Walks a part of the Windows registry below one key and collects items for either keys or values.
 * The engine function turns the module's rule into walk settings, opens the root key and hands
 * both to a recursive walker, whose items become the result. If the rule has a name or data
 * pattern the walk reports matching values; otherwise it reports the keys themselves, filtered by
 * age. A single elapsed-time source serves both the walker's time budget and the reported
 * duration, and running out of budget keeps the items found so far.
 */
#include "modules/engine_registry.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/text.h"
#include "modules/catalogue_host.h"
#include "modules/content_regex.h"
#include "modules/regex.h"
#include "platform/random.h"
#include "wire/time_text.h"

namespace corvantix {

namespace {

using platform::RegistryKey;
using platform::RegistryTime;
using platform::RegistryValue;
namespace reg_type = platform::reg_type;

// Limits only the hexadecimal form, which at two digits a byte is at most 8192 characters long;
// decoded texts are not cut.
constexpr std::size_t kDataTextBytes = 4096;
// Used when the rule sets no depth. The root is depth 0, so the walk reaches keys up to four
// levels below it.
constexpr std::uint32_t kRegistryMaxDepth = 4;
constexpr std::string_view kKeyGroup = "Registry keys";
constexpr std::string_view kKeyIcon = "\U0001F5C2\uFE0F";
constexpr std::string_view kValueGroup = "Registry values";
constexpr std::string_view kValueIcon = "\U0001F511";

// Goes from the last byte to the first: 01 02 gives 0x0201, or 513. The result holds eight bytes,
// and callers check the length first.
std::uint64_t little_endian(std::string_view bytes) {
  std::uint64_t n = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) n = (n << 8) | static_cast<unsigned char>(bytes[i]);
  return n;
}

// The same for the opposite byte order: 01 02 gives 0x0102, or 258.
std::uint64_t big_endian(std::string_view bytes) {
  std::uint64_t n = 0;
  for (unsigned char b : bytes) n = (n << 8) | b;
  return n;
}

std::string lower_hex(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

// The key's time in whole seconds, as the items carry it and the age test compares it.
wire::TimePoint whole_seconds(RegistryTime t) {
  // Floor rounds towards the past for times before 1970 as well, where a plain cast would round
  // towards 1970.
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::floor<std::chrono::seconds>(t));
}

// `days` days of 86400 seconds before `now`; empty when that lies before the earliest
// time the clock holds, so that no key counts as older.
std::optional<wire::TimePoint> registry_cutoff_before(RegistryTime now, std::uint32_t days) {
  using namespace std::chrono;
  // The subtraction is done in whole seconds because a 64-bit count of nanoseconds spans only
  // about 106,751 days either side of 1970, while the largest 32-bit day count times 86,400 still
  // fits in 64 bits as seconds. The range check comes before the conversion back to nanoseconds,
  // which could otherwise overflow. The fraction of a second set aside at the start is added again
  // at the end.
  const auto exact = time_point_cast<nanoseconds>(now);
  const auto whole = floor<seconds>(exact);
  const std::int64_t earliest = ceil<seconds>(wire::TimePoint::min()).time_since_epoch().count();
  const std::int64_t at =
      whole.time_since_epoch().count() - static_cast<std::int64_t>(days) * 86'400;
  if (at < earliest) return std::nullopt;
  return wire::TimePoint(duration_cast<nanoseconds>(seconds(at))) + (exact - whole);
}

// The rule in the form the walk uses. Setting either pattern switches the walk to values;
// return_keys and the age limit then have no effect, as they are consulted only for keys.
struct WalkSettings {
  std::uint32_t max_depth = kRegistryMaxDepth;
  bool recursive = false;
  bool return_keys = true;
  std::optional<Regex> name_pattern;
  std::optional<Regex> data_pattern;
  // Set only when an age limit is given; an empty cutoff (before the clock's range)
  // lets no key count as old.
  bool has_cutoff = false;
  std::optional<wire::TimePoint> cutoff;
};

// Holds the state of a single walk. Once the time budget is spent the object stays stopped, so a
// new walk needs a new object. The settings are held by reference and must outlive it.
class RegistryWalk {
 public:
  RegistryWalk(const platform::Context& ctx, const WalkSettings& settings,
               std::function<std::chrono::milliseconds()> elapsed)
      : ctx_(ctx), settings_(settings), elapsed_(std::move(elapsed)) {}

  // Depth-first pre-order: a key's own item or values, then each sub-key's subtree.
  void walk(const RegistryKey& key, const std::string& path, std::uint32_t depth) {
    if (out_of_time()) return;
    std::optional<wire::TimePoint> written;
    // A key whose information cannot be read is still walked, only without a time; under an age
    // limit it is then not reported.
    if (auto info = key.info(); info && info->last_write)
      written = whole_seconds(*info->last_write);

    if (!settings_.name_pattern && !settings_.data_pattern) {
      // The root, at depth 0, is where the search starts and is not itself reported as a key. Its
      // values are examined in the other branch.
      if (depth >= 1 && settings_.return_keys && old_enough(written)) add_key(path, written);
    } else {
      visit_values(key, path, written);
    }
    // Without recursive only the root key is visited. A key at the maximum depth is still
    // reported, but its sub-keys are not listed.
    if (!settings_.recursive || depth >= settings_.max_depth) return;
    auto names = key.subkey_names();
    if (!names) return;
    for (const std::string& name : *names) {
      if (out_of_time()) return;
      auto sub = key.open(name);
      // A sub-key that cannot be opened costs only its own subtree; its siblings are still
      // visited.
      if (!sub) continue;
      walk(**sub, path + "\\" + name, depth + 1);
    }
  }

  std::vector<ScanItem> take_items() { return std::move(items_); }

 private:
  bool out_of_time() {
    // The flag latches, so once the budget is exceeded every level of the recursion returns
    // without asking the clock again. Exactly 3000 ms is still within the budget.
    if (!stopped_ && elapsed_() > kRegistryWalkBudget) stopped_ = true;
    return stopped_;
  }

  bool old_enough(const std::optional<wire::TimePoint>& written) const {
    if (!settings_.has_cutoff) return true;
    // A missing cutoff or an unknown write time both mean not old, so an age limit reports only
    // keys known to be older. A key written exactly at the cutoff is not reported.
    return settings_.cutoff && written && *written < *settings_.cutoff;
  }

  // One item for each matching value, so several items can share a key's path and differ in
  // value_name. If the values cannot be listed the key adds nothing, but walk still goes on to its
  // sub-keys.
  void visit_values(const RegistryKey& key, const std::string& path,
                    const std::optional<wire::TimePoint>& written) {
    auto values = key.values();
    if (!values) return;
    for (const RegistryValue& value : *values) {
      if (out_of_time()) return;
      // With both patterns set a value has to match both. The name goes first because it is at
      // hand, while the data must be converted to text.
      if (settings_.name_pattern && !settings_.name_pattern->search(value.name)) continue;
      if (settings_.data_pattern && !settings_.data_pattern->search(registry_data_text(value))) {
        continue;
      }
      ScanItem item = new_item(path, written);
      item.group = kValueGroup;
      item.group_icon = std::string(kValueIcon);
      item.kind = ItemKind::registry_value;
      item.value_name = value.name;
      items_.push_back(std::move(item));
    }
  }

  void add_key(const std::string& path, const std::optional<wire::TimePoint>& written) {
    ScanItem item = new_item(path, written);
    item.group = kKeyGroup;
    item.group_icon = std::string(kKeyIcon);
    item.kind = ItemKind::registry_key;
    items_.push_back(std::move(item));
  }

  ScanItem new_item(const std::string& path, const std::optional<wire::TimePoint>& written) {
    ScanItem item;
    item.id = platform::uuid_v4(*ctx_.random);
    item.path = path;
    item.last_modified = written;
    return item;
  }

  const platform::Context& ctx_;
  const WalkSettings& settings_;
  std::function<std::chrono::milliseconds()> elapsed_;
  bool stopped_ = false;
  std::vector<ScanItem> items_;
};

// Compiles one optional pattern of the rule; false (after the diagnostic) when it does
// not compile.
bool compile_pattern(const std::optional<std::string>& pattern, std::string_view member,
                     const Manifest& manifest, const std::function<void(std::string_view)>& say,
                     std::optional<Regex>& out) {
  // An absent pattern is a success that leaves the output empty, which the walk takes as no
  // restriction.
  if (!pattern) return true;
  // The same Unicode-aware classes as content patterns (RE2's own are ASCII only).
  auto compiled = Regex::compile(unicode_classes(*pattern));
  if (!compiled) {
    say("module \"" + manifest.id + "\": the " + std::string(member) + " \"" + *pattern +
        "\" does not compile (" + compiled.error() + "); the registry rule matches nothing");
    return false;
  }
  out = std::move(*compiled);
  return true;
}

// The short root name, "\", the key path, without any "\" at the end of the whole.
std::string root_path_text(platform::RegistryHive hive, std::string_view key_path) {
  // The walk appends "\" and a sub-key name to this text, so a backslash left at the end would be
  // doubled in every path below.
  std::string text(platform::hive_short_name(hive));
  if (!key_path.empty()) {
    text.push_back('\\');
    text.append(key_path);
  }
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

}  // namespace

std::string registry_data_text(const RegistryValue& value) {
  const std::string& data = value.data;
  switch (value.type) {
    case reg_type::sz:
    case reg_type::expand_sz:
    case reg_type::multi_sz: {
      std::u16string wide;
      // Builds UTF-16 units from byte pairs, low byte first: 41 00 is "A". The condition drops an
      // odd last byte instead of reading past the end.
      for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                             (static_cast<unsigned char>(data[i + 1]) << 8)));
      }
      while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
      std::string text = utf16_to_utf8(wide);
      if (value.type == reg_type::multi_sz) {
        // The closing NULs are already gone, so those left separate the entries: "a", NUL, "b",
        // NUL, NUL becomes "a", line feed, "b".
        for (char& c : text) {
          if (c == '\0') c = '\n';
        }
      }
      return text;
    }
    case reg_type::dword:
      // The bytes 10 00 00 00 read as 16 here and as 268435456 in the big-endian type below. A
      // number of any other length leaves the switch and is shown as hexadecimal.
      if (data.size() == 4) return std::to_string(little_endian(data));
      break;
    case reg_type::dword_big_endian:
      if (data.size() == 4) return std::to_string(big_endian(data));
      break;
    case reg_type::qword:
      if (data.size() == 8) return std::to_string(little_endian(data));
      break;
    default:
      break;
  }
  return lower_hex(std::string_view(data).substr(0, kDataTextBytes));
}

// Each early return goes through finish, so even an empty result carries the module's id, name and
// elapsed time.
ScanResult run_registry_engine(const platform::Context& ctx, const platform::Registry& registry,
                               const Manifest& manifest, const RegistryEngineHooks& hooks) {
  const auto started = std::chrono::steady_clock::now();
  std::function<std::chrono::milliseconds()> elapsed = hooks.elapsed;
  if (!elapsed) {
    // Captures the start time by value, since the function is copied into the walk.
    elapsed = [started] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - started);
    };
  }
  std::function<void(std::string_view)> say = hooks.diagnostic;
  if (!say) say = [](std::string_view message) { write_diagnostic(catalogue_host(), message); };

  ScanResult result;
  result.module_id = manifest.id;
  result.module_name = manifest.name;
  auto finish = [&]() -> ScanResult {
    // A negative time from the hook would turn into a huge number in the unsigned field, so it is
    // raised to 0.
    result.elapsed_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed().count()));
    return std::move(result);
  };

  if (!manifest.registry) return finish();
  const RegistryRule& rule = *manifest.registry;
  // Upper-casing first makes the hive name in a rule case-insensitive.
  const auto hive = platform::hive_from_name(ascii_upper(rule.hive));
  if (!hive) return finish();

  // A pattern that does not compile must not widen the match: taking it as absent
  // would turn a value search into a report of every sub-key.
  WalkSettings settings;
  // The second pattern is not compiled when the first one fails, so a rule with two bad patterns
  // still gives a single diagnostic.
  if (!compile_pattern(rule.value_name_pattern, "valueNamePattern", manifest, say,
                       settings.name_pattern) ||
      !compile_pattern(rule.value_data_pattern, "valueDataPattern", manifest, say,
                       settings.data_pattern)) {
    return finish();
  }
  settings.max_depth = rule.max_depth.value_or(kRegistryMaxDepth);
  settings.return_keys = rule.return_keys.value_or(true);
  settings.recursive = rule.recursive;
  if (rule.older_than_days) {
    settings.has_cutoff = true;
    // Computed once, so that all keys are measured against the same moment however long the walk
    // takes. A limit of 0 days is still a limit, with the current time as the cutoff.
    settings.cutoff = registry_cutoff_before(ctx.clock->now(), *rule.older_than_days);
  }

  // A view into the manifest's own string, so trimming leading backslashes changes nothing there.
  // The trimmed form is used both to open the key and to build the reported paths.
  std::string_view key_path = rule.key_path;
  while (!key_path.empty() && key_path.front() == '\\') key_path.remove_prefix(1);
  auto root = registry.open_key(*hive, key_path);
  if (!root) return finish();

  // The walk shares the engine's clock, so time spent compiling patterns and opening the root
  // counts against its budget.
  RegistryWalk walk(ctx, settings, elapsed);
  walk.walk(**root, root_path_text(*hive, key_path), 0);
  result.items = walk.take_items();
  return finish();
}

ScanResult run_registry_engine(const platform::Context& ctx, const Manifest& manifest) {
  // The registry object lives until the inner call has returned, which is as long as the walk
  // needs its keys.
  const auto registry = platform::make_system_registry();
  return run_registry_engine(ctx, *registry, manifest);
}

}  // namespace corvantix
