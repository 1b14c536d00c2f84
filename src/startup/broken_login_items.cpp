/*
 * Finds enabled startup entries whose target is missing or whose shortcut is unusable, and removes
 * chosen ones by id. The scan routes each entry by its source to examine_run_value or
 * examine_shortcut, which reduce it to a target text and let resolve_command_target judge that;
 * none at any of these stages means there is nothing to report. Removal repeats the scan, looks
 * each id up in the result and picks the delete routine by the id's prefix.
 */
#include "startup/broken_login_items.h"

#include <algorithm>

#include "cleanup/registry_removal.h"
#include "cleanup/removal.h"
#include "core/command_line.h"
#include "core/text.h"
#include "core/winpath.h"
#include "forensics/shell_link.h"
#include "modules/expand_path.h"
#include "startup/file_extension.h"
#include "startup/startup_entries.h"

namespace corvantix::startup {

namespace {

constexpr std::string_view kShortcutIcon = "\xF0\x9F\x93\x81";        // U+1F4C1
constexpr std::string_view kMissingProgramIcon = "\xF0\x9F\xAA\x9F";  // U+1FA9F
constexpr std::string_view kNoProgramIcon = "\xE2\x9D\x93";           // U+2753
constexpr std::string_view kAlreadyRemoved = "already removed";

// Quotes need not be paired: a lone opening quote, as in "C:\a.exe with no closing one, is dropped
// too.
std::string_view trim_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

// The last component, "\" and "/" both separating and trailing ones ignored; none for a
// root or a text ending in "..".
std::optional<std::string_view> last_component(std::string_view path) {
  while (!path.empty() && winpath::is_separator(path.back())) path.remove_suffix(1);
  const auto cut = path.find_last_of("\\/");
  const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // "C:\Tools\" yields "Tools", but "C:\" has been cut to "C:" by now and is refused by the drive
  // test.
  if (name.empty() || name == ".." || (name.size() == 2 && name[1] == ':')) return std::nullopt;
  return name;
}

bool is_launcher(std::string_view file_name) {
  return std::any_of(std::begin(LAUNCHER_PROGRAMS), std::end(LAUNCHER_PROGRAMS),
                     [&](std::string_view p) { return eq_ignore_ascii_case(p, file_name); });
}

// Any failure to read the attributes counts as missing.
bool has_attributes(const platform::Context& ctx, const std::string& path) {
  return ctx.fs->lstat(path).ok();
}

// Fills what both examiners share; they add the reason, icon, removable flag and resolved target.
// An entry without a command gets an empty text.
BrokenLoginItem item_of(const StartupEntry& entry) {
  BrokenLoginItem item;
  item.id = entry.id;
  item.name = entry.name;
  item.source = entry.source;
  item.source_detail = entry.source_detail;
  item.command = entry.command.value_or("");
  return item;
}

std::optional<BrokenLoginItem> examine_run_value(const platform::Context& ctx,
                                                 const StartupEntry& entry) {
  BrokenLoginItem item = item_of(entry);
  // Machine-wide entries are still listed, but remove_broken_login_items answers them with
  // kHklmReadOnly instead of deleting.
  item.removable = item.id.find("::HKLM::") == std::string::npos;
  const auto parts = program_path_from_command(item.command);
  const std::optional<std::string> program = parts ? parts->program : std::nullopt;
  // With no program to probe, the item is reported at once and resolved_target stays unset.
  if (!program || trim_unicode(*program).empty()) {
    item.reason = "command line is empty";
    item.icon = kNoProgramIcon;
    return item;
  }
  auto missing = resolve_command_target(ctx, *program);
  if (!missing) return std::nullopt;
  item.resolved_target = std::move(missing->first);
  item.reason = std::move(missing->second);
  item.icon = kMissingProgramIcon;
  return item;
}

std::optional<BrokenLoginItem> examine_shortcut(const platform::Context& ctx,
                                                const StartupEntry& entry) {
  BrokenLoginItem item = item_of(entry);
  item.icon = kShortcutIcon;
  item.removable = true;
  const auto name = last_component(item.command);
  // Only a .lnk file carries a target to check, so other files in the folder are passed over.
  if (!name || !has_extension_ignoring_case(*name, "lnk")) return std::nullopt;
  auto bytes = ctx.fs->read_file(item.command);
  // Being unreadable is itself the finding here, so the item is reported without a resolved
  // target.
  if (!bytes) {
    item.reason = "shortcut file not readable";
    return item;
  }
  auto link = forensics::parse_shell_link(*bytes);
  if (!link) {
    item.reason = "could not parse .lnk: " + link.error().display();
    return item;
  }
  const std::string base = link->local_base_path.value_or("");
  // A link need not hold a local path, for instance when it points to a network location; there is
  // then nothing to probe and it is not reported.
  if (trim_unicode(base).empty()) return std::nullopt;
  auto missing = resolve_command_target(ctx, base);
  if (!missing) return std::nullopt;
  item.resolved_target = std::move(missing->first);
  item.reason = std::move(missing->second);
  return item;
}

// Both cases count as success; `already` only adds the note.
LoginItemRemoval removed_ok(const std::string& id, bool already) {
  return {id, true, std::nullopt,
          already ? std::optional<std::string>(kAlreadyRemoved) : std::nullopt};
}

// The id must begin with "reg::", which the caller has checked; those are the five characters cut
// off below.
LoginItemRemoval remove_run_value(const tweaks::RegistryPorts& ports, const std::string& id) {
  // "reg::" hive "::" sub key "::" value name; the value name keeps any further "::".
  const std::string_view rest = std::string_view(id).substr(5);
  const auto first = rest.find("::");
  // A missing first separator is carried over as npos, so one test covers both. For
  // "reg::HKCU::Software\X::A::B" the separators are at 4 and 16 of the rest, giving the sub key
  // "Software\X" and the value name "A::B".
  const auto second = first == std::string_view::npos ? first : rest.find("::", first + 2);
  if (second == std::string_view::npos) {
    return {id, false, "not a Run value id: " + id, std::nullopt};
  }
  const std::string sub_key(rest.substr(first + 2, second - first - 2));
  const std::string value_name(rest.substr(second + 2));
  // The hive in the id is not read: entries marked HKLM have been refused before this call.
  const cleanup::DeleteResult result =
      cleanup::delete_registry_item(ports.removal, ports.reg, "HKCU\\" + sub_key, value_name);
  if (result.ok) return removed_ok(id, false);
  const std::string error = result.error.value_or("delete failed");
  // A value that vanished after the scan is a success. This is recognised by the error's wording,
  // so "cannot find" matches through its "not find".
  if (ascii_lower(error).find("not find") != std::string::npos) return removed_ok(id, true);
  return {id, false, error, std::nullopt};
}

LoginItemRemoval remove_shortcut(const tweaks::RegistryPorts& ports, const std::string& id) {
  // Drops the six characters of "file::"; the remainder is the shortcut's full path.
  const std::string path = id.substr(6);
  // A shortcut that has gone since the scan is answered as already removed, without a call to the
  // Recycle Bin.
  if (!has_attributes(ports.removal.ctx, path)) return removed_ok(id, true);
  const cleanup::DeleteResult result = cleanup::recycle_path(ports.removal, path);
  if (result.ok) return removed_ok(id, false);
  return {id, false, result.error, std::nullopt};
}

}  // namespace

std::optional<std::pair<std::string, std::string>> resolve_command_target(
    const platform::Context& ctx, std::string_view target) {
  const std::string trimmed = trim_unicode(target);
  // White space goes first, so that the quotes stand at the ends where trim_quotes can reach them.
  const std::string text(trim_quotes(trimmed));
  if (text.empty()) return std::pair<std::string, std::string>{"", "command is empty"};
  // Trimmed again because white space may have stood inside the quotes: " ms-settings:" in quotes
  // still meets the prefix test below.
  const std::string lower = trim_unicode(ascii_lower(text));
  if (lower.starts_with("shell:appsfolder") || lower.starts_with("ms-")) return std::nullopt;
  // Judged by the last component before any expansion, so "cmd.exe" and
  // "%windir%\System32\cmd.exe" both leave here.
  if (auto name = last_component(text); name && is_launcher(*name)) return std::nullopt;
  // A bare name would be found through a search path, which is not followed here, so its absence
  // cannot be shown.
  if (text.find_first_of("\\/") == std::string::npos) return std::nullopt;
  const std::string path = winpath::to_backslashes(expand_path(ctx, text));
  // Expansion can leave nothing of a text that was not empty before.
  if (path.empty()) return std::pair<std::string, std::string>{"", "executable not found"};
  // Only "X:\..." is probed: any program can write a Run value, and a share, device or
  // relative path would reach another machine or the current folder.
  if (!winpath::is_drive_absolute(path) || has_attributes(ctx, path)) return std::nullopt;
  return std::pair<std::string, std::string>{path, "file does not exist: " + path};
}

std::vector<BrokenLoginItem> scan_broken_login_items(const platform::Context& ctx,
                                                     const platform::Registry& registry) {
  std::vector<BrokenLoginItem> out;
  for (const StartupEntry& entry : enumerate_startup_entries(ctx, registry)) {
    // A disabled entry starts nothing at logon, so a missing target does no harm.
    if (!entry.enabled) continue;
    std::optional<BrokenLoginItem> item;
    // An entry from any other source leaves `item` empty and is not reported.
    if (entry.source == "Registry") {
      item = examine_run_value(ctx, entry);
    } else if (entry.source == "Startup Folder") {
      item = examine_shortcut(ctx, entry);
    }
    if (item) out.push_back(std::move(*item));
  }
  return out;
}

LoginItemRemovalReport remove_broken_login_items(const tweaks::RegistryPorts& ports,
                                                 const std::vector<std::string>& ids) {
  // One scan serves all ids. If a shortcut's id is given twice, the second pass still finds it
  // listed, and remove_shortcut then sees that the file has gone.
  const std::vector<BrokenLoginItem> scan =
      scan_broken_login_items(ports.removal.ctx, ports.registry);
  LoginItemRemovalReport report;
  for (const std::string& id : ids) {
    const auto found = std::find_if(scan.begin(), scan.end(),
                                    [&](const BrokenLoginItem& item) { return item.id == id; });
    LoginItemRemoval outcome;
    if (found == scan.end()) {
      // An id the scan does not list, such as one whose program is back in place, is left
      // untouched and counted as removed with the note.
      outcome = removed_ok(id, true);
    } else if (!found->removable) {
      // Must come before the prefix tests, since remove_run_value writes under HKCU whatever hive
      // the id names.
      outcome = {id, false, std::string(kHklmReadOnly), std::nullopt};
    } else if (id.starts_with("reg::")) {
      outcome = remove_run_value(ports, id);
    } else if (id.starts_with("file::")) {
      outcome = remove_shortcut(ports, id);
    } else {
      outcome = {id, false, "not a login item id: " + id, std::nullopt};
    }
    (outcome.ok ? report.removed : report.failed).push_back(std::move(outcome));
  }
  return report;
}

}  // namespace corvantix::startup
