/*
 * Decides whether the `when` conditions of a manifest hold on this machine. evaluate_when runs up
 * to three probes: the file system and the process list are asked through the platform context,
 * the registry through a callback of the host. Each probe turns its own errors into false, so the
 * caller sees a plain yes or no and cannot tell an absent thing from a failed test.
 */
#include "modules/module_conditions.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/text.h"
#include "modules/expand_path.h"

namespace corvantix {

namespace {

bool path_exists(const platform::Context& ctx, const std::string& text) {
  return ctx.fs->exists(expand_path(ctx, text));
}

// The short name of a root key written in either form, or nothing.
std::optional<std::string_view> hive_short_name(std::string_view written) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kHives = {{
      {"HKLM", "HKLM"},
      {"HKEY_LOCAL_MACHINE", "HKLM"},
      {"HKCU", "HKCU"},
      {"HKEY_CURRENT_USER", "HKCU"},
      {"HKCR", "HKCR"},
      {"HKEY_CLASSES_ROOT", "HKCR"},
      {"HKU", "HKU"},
      {"HKEY_USERS", "HKU"},
      {"HKCC", "HKCC"},
      {"HKEY_CURRENT_CONFIG", "HKCC"},
  }};
  const std::string name = ascii_upper(trim_unicode(written));
  for (const auto& [spelling, short_name] : kHives) {
    if (name == spelling) return short_name;
  }
  return std::nullopt;
}

bool registry_key_exists(const CatalogueHost& host, std::string_view text) {
  // For "HKEY_CURRENT_USER\\Software\App" the part before the first backslash maps to "HKCU", and
  // the loop below drops the doubled separator, leaving "Software\App". Without any backslash the
  // whole text is the root.
  const std::size_t slash = text.find('\\');
  const std::string_view hive_text = text.substr(0, slash);
  if (hive_text.empty()) return false;
  auto hive = hive_short_name(hive_text);
  if (!hive) return false;
  std::string_view sub_key =
      slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
  while (!sub_key.empty() && sub_key.front() == '\\') sub_key.remove_prefix(1);
  // A bare root such as "HKLM" counts as present without asking the host.
  if (sub_key.empty()) return true;
  return host.registry_key_opens && host.registry_key_opens(*hive, sub_key);
}

// The image name tasklist filters on: lower case, exactly one ".exe".
std::string image_name(std::string_view name) {
  std::string image = ascii_lower(name);
  constexpr std::string_view kExe = ".exe";
  // "Tool.EXE.exe" loses both endings to become "tool", and the single one appended below gives
  // "tool.exe".
  while (image.size() >= kExe.size() &&
         image.compare(image.size() - kExe.size(), kExe.size(), kExe) == 0) {
    image.resize(image.size() - kExe.size());
  }
  return image + std::string(kExe);
}

bool process_running(const platform::Context& ctx, std::string_view name) {
  const std::string image = image_name(name);
  platform::ProcessSpec spec;
  spec.program = ctx.processes->system_program("tasklist.exe");
  spec.args = {"/FI", "IMAGENAME eq " + image, "/NH", "/FO", "CSV"};
  auto output = ctx.processes->run(spec);
  if (!output) return false;
  // tasklist also succeeds when its filter matches nothing, so the output has to be searched for
  // the name. `image` is lower case, hence the folding here.
  return ascii_lower(utf8_lossy(output->out)).find(image) != std::string::npos;
}

}  // namespace

bool evaluate_when(const platform::Context& ctx, const CatalogueHost& host,
                   const Manifest& manifest) {
  if (!manifest.when) return true;
  const WhenSpec& when = *manifest.when;
  if (when.path_exists && !path_exists(ctx, *when.path_exists)) return false;
  if (when.registry_key && !registry_key_exists(host, *when.registry_key)) return false;
  // Tested last, so a process is started only when the cheaper conditions already hold.
  if (when.process_running && !process_running(ctx, *when.process_running)) return false;
  return true;
}

}  // namespace corvantix
