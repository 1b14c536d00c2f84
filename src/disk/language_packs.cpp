/*
 * Lists the language folders under System32 with their sizes, and removes one language through a
 * PowerShell script. Both start from read_language_listing, which joins the folders with the
 * registry's preferred, regional and install languages to tell which are in use. A removal takes a
 * fresh listing, applies its refusals in order, and only then runs the script, either in this
 * process when it is already elevated or as a task for the elevated runner. Both routes end in
 * remove_language_capability, so their messages agree.
 */
#include "disk/language_packs.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "common/elevation.h"
#include "common/powershell_literal.h"
#include "common/script_slots.h"
#include "core/text.h"
#include "core/winpath.h"
#include "disk/disk_scripts.h"
#include "elevated/task_validation.h"
#include "platform/locale_names.h"
#include "platform/registry_text.h"

namespace corvantix::disk {

namespace {

// Searched from the top ignoring ASCII case. A code without a row is still listed, under the code
// itself, so a gap here affects only the label.
constexpr std::pair<std::string_view, std::string_view> kLanguageNames[] = {
    {"en", "English"},
    {"en-US", "English (United States)"},
    {"en-GB", "English (United Kingdom)"},
    {"en-CA", "English (Canada)"},
    {"en-AU", "English (Australia)"},
    {"de", "German"},
    {"de-DE", "German (Germany)"},
    {"de-AT", "German (Austria)"},
    {"de-CH", "German (Switzerland)"},
    {"fr", "French"},
    {"fr-FR", "French (France)"},
    {"fr-CA", "French (Canada)"},
    {"es", "Spanish"},
    {"es-ES", "Spanish (Spain)"},
    {"es-MX", "Spanish (Mexico)"},
    {"it", "Italian"},
    {"it-IT", "Italian (Italy)"},
    {"pt", "Portuguese"},
    {"pt-BR", "Portuguese (Brazil)"},
    {"pt-PT", "Portuguese (Portugal)"},
    {"ru", "Russian"},
    {"ru-RU", "Russian (Russia)"},
    {"ja", "Japanese"},
    {"ja-JP", "Japanese (Japan)"},
    {"ko", "Korean"},
    {"ko-KR", "Korean (Korea)"},
    {"zh", "Chinese"},
    {"zh-CN", "Chinese (Simplified, China)"},
    {"zh-TW", "Chinese (Traditional, Taiwan)"},
    {"zh-HK", "Chinese (Hong Kong)"},
    {"zh-Hans", "Chinese (Simplified)"},
    {"zh-Hant", "Chinese (Traditional)"},
    {"nl", "Dutch"},
    {"nl-NL", "Dutch (Netherlands)"},
    {"pl", "Polish"},
    {"pl-PL", "Polish (Poland)"},
    {"sv", "Swedish"},
    {"sv-SE", "Swedish (Sweden)"},
    {"da", "Danish"},
    {"da-DK", "Danish (Denmark)"},
    {"nb", "Norwegian Bokmål"},
    {"nb-NO", "Norwegian Bokmål (Norway)"},
    {"fi", "Finnish"},
    {"fi-FI", "Finnish (Finland)"},
    {"tr", "Turkish"},
    {"tr-TR", "Turkish (Türkiye)"},
    {"cs", "Czech"},
    {"cs-CZ", "Czech (Czechia)"},
    {"hu", "Hungarian"},
    {"hu-HU", "Hungarian (Hungary)"},
    {"el", "Greek"},
    {"el-GR", "Greek (Greece)"},
    {"ar", "Arabic"},
    {"ar-SA", "Arabic (Saudi Arabia)"},
    {"he", "Hebrew"},
    {"he-IL", "Hebrew (Israel)"},
    {"th", "Thai"},
    {"th-TH", "Thai (Thailand)"},
    {"vi", "Vietnamese"},
    {"vi-VN", "Vietnamese (Vietnam)"},
    {"uk", "Ukrainian"},
    {"uk-UA", "Ukrainian (Ukraine)"},
    {"ro", "Romanian"},
    {"ro-RO", "Romanian (Romania)"},
    {"hi", "Hindi"},
    {"hi-IN", "Hindi (India)"},
    {"id", "Indonesian"},
    {"id-ID", "Indonesian (Indonesia)"},
    {"qps-ploc", "Pseudo (qps-ploc, internal)"},
    {"qps-Latn-x-sh", "Pseudo (Latin shadow, internal)"},
};

constexpr std::string_view kDesktopKey = "Control Panel\\Desktop";
constexpr std::string_view kInternationalKey = "Control Panel\\International";
constexpr std::string_view kNlsLanguageKey = "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language";

// Folds three misses into one nullopt: the key does not open, the read fails, or the value is
// absent. Callers cannot tell them apart and treat each as nothing set.
std::optional<platform::RegistryValue> read_value(const platform::Registry& registry,
                                                  platform::RegistryHive hive, std::string_view key,
                                                  std::string_view name) {
  auto opened = registry.open_key(hive, key);
  if (!opened) return std::nullopt;
  auto value = (*opened)->value(name);
  if (!value || !*value) return std::nullopt;
  return std::move(**value);
}

std::optional<std::string> read_text(const platform::Registry& registry,
                                     platform::RegistryHive hive, std::string_view key,
                                     std::string_view name) {
  auto value = read_value(registry, hive, key, name);
  if (!value) return std::nullopt;
  return platform::registry_value_text(*value);
}

// Adds without wrapping: the room left is compared first, so with a two below the maximum and b =
// 5, the test 5 > 2 gives the maximum instead of 2.
std::uint64_t add_capped(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Every entry below the folder, depth first, links never entered; the folder counts as
// the first entry, and the walk ends when `kLanguageWalkLimit` have been counted.
void measure_language_folder(const platform::FileSystem& fs, LanguagePack& pack) {
  std::uint64_t counted = 1;
  std::vector<std::string> pending{pack.dir_path};
  // The limit bounds the time spent on a huge tree; when it is reached, size and file count cover
  // only the entries seen so far.
  while (!pending.empty() && counted < kLanguageWalkLimit) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    auto entries = fs.list_dir(folder);
    // A folder that cannot be listed adds nothing further, and the walk goes on with the others.
    if (!entries) continue;
    std::vector<std::string> inner;
    for (const auto& entry : *entries) {
      if (counted >= kLanguageWalkLimit) break;
      // Counted before the kind is looked at, so links and folders use up the limit too, though
      // only files add to the size and file count.
      ++counted;
      const std::string path = winpath::join(folder, entry.name);
      if (entry.info.is_symlink) continue;
      if (entry.info.is_dir) {
        inner.push_back(path);
        continue;
      }
      pack.size_bytes = add_capped(pack.size_bytes, entry.info.size);
      ++pack.file_count;
    }
    // Pushed in reverse because the stack is popped from the back: for sub-folders a and b, b goes
    // in first and a is walked next, which keeps the listing order.
    pending.insert(pending.end(), inner.rbegin(), inner.rend());
  }
}

// Keeps the resolved default locale apart from the report, whose system_default may hold raw
// registry text; the removal check needs the resolved one.
struct LanguageListing {
  LanguageFilesReport report;
  std::optional<std::string> default_locale;  // the locale InstallLanguage stands for
};

LanguageListing read_language_listing(const platform::Context& ctx,
                                      const platform::Registry& registry) {
  using platform::RegistryHive;
  LanguageListing listing;
  const std::string windows = ctx.env->get("SystemRoot").value_or("C:\\Windows");
  const std::string system32 = winpath::join(windows, "System32");

  // Keyed ignoring ASCII case, each code as the registry first spells it ("en-US"), so
  // the page reads the same codes as the entries carry.
  std::map<std::string, std::string> active;
  // Pending languages count as active as well, so one that is chosen but not yet in effect cannot
  // be removed. The current list is read first, and emplace keeps the first spelling: "en-US"
  // followed by "en-us" leaves one entry, "en-US".
  for (std::string_view name : {"PreferredUILanguages", "PreferredUILanguagesPending"}) {
    auto value = read_value(registry, RegistryHive::current_user, kDesktopKey, name);
    if (!value) continue;
    for (const std::string& code :
         language_list_value(*value).value_or(std::vector<std::string>{})) {
      active.emplace(ascii_lower(code), code);
    }
  }
  // The regional format's locale is protected along with the display languages.
  if (auto locale =
          read_text(registry, RegistryHive::current_user, kInternationalKey, "LocaleName");
      locale && !locale->empty()) {
    active.emplace(ascii_lower(*locale), *locale);
  }
  const std::optional<std::string> install =
      read_text(registry, RegistryHive::local_machine, kNlsLanguageKey, "InstallLanguage");

  auto entries = ctx.fs->list_dir(system32);
  // Returns a wholly empty report, without the active codes already gathered; remove_language_pack
  // takes the empty entries as a failed read and refuses.
  if (!entries) return listing;
  LanguageFilesReport& report = listing.report;
  if (install) listing.default_locale = install_language_locale(*install);
  for (const auto& entry : *entries) {
    if (!entry.info.is_dir || entry.info.is_symlink) continue;
    // System32 holds many other folders, so the name alone decides what is a language. The UTF-8
    // test comes first, so is_locale_code sees only valid text.
    if (!is_valid_utf8(entry.name) || !elevated::is_locale_code(entry.name)) continue;
    LanguagePack pack;
    pack.code = entry.name;
    pack.display_name = language_display_name(entry.name);
    pack.dir_path = winpath::join(system32, entry.name);
    measure_language_folder(*ctx.fs, pack);
    pack.active = active.count(ascii_lower(entry.name)) > 0;
    pack.system_default =
        listing.default_locale && eq_ignore_ascii_case(*listing.default_locale, entry.name);
    report.entries.push_back(std::move(pack));
  }
  // Active languages first, then the larger, then by code. The code settles ties because std::sort
  // does not keep equal elements in order.
  std::sort(report.entries.begin(), report.entries.end(),
            [](const LanguagePack& a, const LanguagePack& b) {
              if (a.active != b.active) return a.active;
              if (a.size_bytes != b.size_bytes) return a.size_bytes > b.size_bytes;
              return a.code < b.code;
            });
  for (const LanguagePack& pack : report.entries) {
    report.total_bytes = add_capped(report.total_bytes, pack.size_bytes);
    // Idle bytes leave out the active and default languages, which removal refuses: with 10
    // active, 20 default and 30 other bytes, the total is 60 and idle is 30.
    if (!pack.active && !pack.system_default) {
      report.idle_bytes = add_capped(report.idle_bytes, pack.size_bytes);
    }
  }
  // The map is ordered by the lower-cased key, so the codes come out sorted, whichever registry
  // value named them.
  for (const auto& [key, code] : active) report.active_codes.push_back(code);
  // The locale the value stands for ("en-US" for "0409"); the text as read when the
  // system names no locale for it.
  report.system_default = listing.default_locale ? listing.default_locale : install;
  return listing;
}

}  // namespace

// Ignores ASCII case: "EN-us" gives "English (United States)".
std::string language_display_name(std::string_view code) {
  for (const auto& [row_code, name] : kLanguageNames) {
    if (row_code.size() == code.size() && eq_ignore_ascii_case(row_code, code)) {
      return std::string(name);
    }
  }
  return std::string(code);
}

// Decodes raw little-endian UTF-16 and splits it at the NULs: "en-US", NUL, "de-DE", NUL, NUL
// gives two codes. Another type or an odd byte count gives nullopt, while empty data gives an
// empty list.
std::optional<std::vector<std::string>> language_list_value(const platform::RegistryValue& value) {
  if (value.type != platform::reg_type::multi_sz && value.type != platform::reg_type::sz) {
    return std::nullopt;
  }
  if (value.data.size() % 2 != 0) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
    // The casts to unsigned char matter: a byte of 0x80 or more in a signed char would extend its
    // sign and fill the upper bits of the unit.
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(value.data[i]) |
                                          (static_cast<unsigned char>(value.data[i + 1]) << 8)));
  }
  std::vector<std::string> out;
  std::size_t start = 0;
  // Text without a closing NUL still yields its last piece, as end falls back to the size. The
  // step to end + 1 then passes the size and ends the loop, also for empty input.
  while (start <= units.size()) {
    std::size_t end = units.find(u'\0', start);
    if (end == std::u16string::npos) end = units.size();
    // Drops the empty pieces that the list's closing NULs leave.
    if (end > start)
      out.push_back(utf16_to_utf8(std::u16string_view(units).substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

// Turns a hexadecimal language number into a locale name: "0409" is read as 0x409, or 1033, and
// looked up. Text that is not one to eight hex digits is taken to be a name already and returned
// as given, untrimmed.
std::optional<std::string> install_language_locale(std::string_view install_language) {
  const std::string_view text = trim_ascii(install_language);
  // Eight digits at most keep the value within 32 bits, so stoul cannot throw for range and the
  // cast loses nothing; the digit test rules out its other exception.
  const bool hex =
      !text.empty() && text.size() <= 8 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      });
  if (!hex) return std::string(install_language);
  return platform::locale_name_from_lcid(
      static_cast<std::uint32_t>(std::stoul(std::string(text), nullptr, 16)));
}

LanguageFilesReport list_language_packs(const platform::Context& ctx,
                                        const platform::Registry& registry) {
  return read_language_listing(ctx, registry).report;
}

std::string language_removal_script(std::string_view code) {
  // The slot includes its quotes, so the placeholder is replaced as a whole by a complete quoted
  // literal; matching the bare word would leave two pairs of quotes.
  return fill_script_slots(language_capability_removal_script(),
                           {{"'LOCALE_CODE'", powershell_single_quoted(code)}});
}

// Runs the script and turns its exit code into a message. It checks the code itself because the
// task handler calls it directly, without passing through remove_language_pack.
elevated::ElevatedResult remove_language_capability(const platform::Context& ctx,
                                                    std::string_view code) {
  if (!elevated::is_locale_code(code)) {
    return {false, "not a BCP-47 locale code: " + std::string(code)};
  }
  platform::PowerShellRequest request;
  request.args = {"-Command", language_removal_script(code)};
  auto ran = ctx.powershell->run(request);
  if (!ran) return {false, "Failed to spawn PowerShell: " + ran.error()};
  // Trimmed first, so output of nothing but line breaks counts as empty in the choices below.
  const std::string out = trim_unicode(utf8_lossy(ran->out));
  const std::string err = trim_unicode(utf8_lossy(ran->err));
  switch (ran->exit_code) {
    case 0:
      return {true, out.empty() ? "Removed language pack " + std::string(code) : out};
    case 2:
      return {false, "No removable language capability found for '" + std::string(code) +
                         "'. The language may have been installed via legacy tools - use "
                         "Settings → Time & Language to remove it."};
    default:
      // What the script printed is preferred, then its error text; the bare exit code is the last
      // resort.
      if (!out.empty()) return {false, out};
      if (!err.empty()) return {false, err};
      return {false, "PowerShell exited with code " + std::to_string(ran->exit_code)};
  }
}

// Each refusal comes before anything is run or elevated. The order matters: the later checks rely
// on a valid code and a listing that could be read, and the first match decides the message. The
// result carries the trimmed code.
LanguageRemoveResult remove_language_pack(const LanguagePorts& ports, std::string_view code_arg) {
  const std::string code = trim_unicode(code_arg);
  auto refuse = [&](std::string message) {
    return LanguageRemoveResult{code, false, std::move(message)};
  };
  if (!elevated::is_locale_code(code)) return refuse("Not a valid BCP-47 locale code");
  const LanguageListing listing = read_language_listing(ports.ctx, ports.registry);
  const LanguageFilesReport& report = listing.report;
  if (report.entries.empty()) return refuse("Could not read installed languages");
  // Compares whole codes ignoring ASCII case, so "DE-de" meets the folder "de-DE".
  const auto same = [&](std::string_view other) { return eq_ignore_ascii_case(other, code); };
  if (std::none_of(report.entries.begin(), report.entries.end(),
                   [&](const LanguagePack& p) { return same(p.code); })) {
    return refuse("Language is not installed (or not visible to this account)");
  }
  if (std::any_of(report.active_codes.begin(), report.active_codes.end(), same)) {
    return refuse("Refusing to remove the active UI language");
  }
  // Uses the resolved locale, not report.system_default, which may be text such as "0409" that
  // would match no code.
  if (listing.default_locale && same(*listing.default_locale)) {
    return refuse("Refusing to remove the system default language");
  }
  // Reached when the single folder is neither active nor the default, for instance when the active
  // codes name languages that have no folder here.
  if (report.entries.size() == 1) return refuse("Refusing to remove the only installed language");

  if (ports.is_elevated()) {
    elevated::ElevatedResult done = remove_language_capability(ports.ctx, code);
    return {code, done.ok, std::move(done.message)};
  }
  std::vector<elevated::ElevatedTask> tasks;
  tasks.emplace_back(elevated::RemoveLanguagePack{code});
  elevated::ElevatedRunResult run = ports.run_elevated(std::move(tasks));
  if (run.error)
    return refuse("Elevation failed: " + elevated::elevated_run_error_debug(*run.error));
  // A run can end without an error and still bring no results; back() on an empty list would be
  // undefined. Only one task was sent, so the last result is its own.
  if (run.results.empty()) return refuse("Empty elevated result");
  return {code, run.results.back().ok, std::move(run.results.back().message)};
}

LanguageRemoveResult remove_language_pack(const platform::Context& ctx, std::string_view code) {
  // Held in a local for the whole call, because the ports refer to the registry without owning it.
  const std::unique_ptr<platform::Registry> registry = platform::make_system_registry();
  const LanguagePorts ports{ctx, *registry, [] { return is_process_elevated(); },
                            elevated::system_elevated_task_runner()};
  return remove_language_pack(ports, code);
}

// Ties the task sent by remove_language_pack to the removal itself; it must be registered in the
// handlers of the process that runs the elevated tasks.
void register_remove_language_pack_handler(elevated::TaskHandlers& handlers) {
  handlers.on<elevated::RemoveLanguagePack>(
      [](const elevated::TaskRunContext& run, const elevated::RemoveLanguagePack& task) {
        return remove_language_capability(run.ctx, task.code);
      });
}

}  // namespace corvantix::disk
