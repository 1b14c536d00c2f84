#pragma once
// The extensions installed in the current user's Chromium-based browsers: each profile's
// "Extensions" folder, the newest-named version folder's manifest, its localised name
// and description, and a risk rating from the permissions it asks for. Only reads.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "wire/json_fwd.h"
#include "wire/record.h"

namespace corvantix::extensions {

struct BrowserExtension {
  std::string browser;  // "Chrome", "Edge", "Brave", "Vivaldi" or "Opera"
  std::string profile;  // "Default" or "Profile <n>"
  std::string id;       // the extension folder's name
  std::string name;     // resolved; the id when empty
  std::string version;
  std::string description;
  std::vector<std::string> permissions;
  std::vector<std::string> host_permissions;
  std::string risk;  // "low", "medium" or "high"
  std::string manifest_path;
  bool operator==(const BrowserExtension&) const = default;
};

// Every browser in a fixed order (Chrome, Edge, Brave, Vivaldi, Opera), then profiles and
// extensions in the order the file system lists them. Never fails: what cannot be read
// is skipped.
std::vector<BrowserExtension> scan_browser_extensions(const platform::Context& ctx);

// A text of the form "__MSG_<key>__" (at least eight characters) looked up in the
// default locale, then "en", "en_US", "en_GB"; any other text, or a key no locale has,
// comes back unchanged.
std::string resolve_manifest_message(const platform::Context& ctx, std::string_view text,
                                     const std::string& version_dir,
                                     const std::optional<std::string>& default_locale);

// The "message" of `key` (case-sensitive) in "_locales\<locale>\messages.json", or none
// when the locale is not one plain folder name (empty, ".", "..", or holding "\", "/"
// or ":"), or the file is missing, no regular file, larger than 4 MiB, not strict UTF-8
// JSON, or has no such message. A manifest.json is read under the same bounds.
std::optional<std::string> load_locale_messages(const platform::Context& ctx,
                                                const std::string& version_dir,
                                                std::string_view locale, std::string_view key);

// The string elements of the array under `key`, in order; anything else gives none.
std::vector<std::string> manifest_string_list(const wire::Json& manifest, std::string_view key);

// "high" for a broad host pattern or a high-risk permission, "medium" for a medium-risk
// permission, else "low"; entries compare exactly.
std::string extension_risk(const std::vector<std::string>& permissions,
                           const std::vector<std::string>& host_permissions);

// Strict JSON of a manifest or messages file: valid UTF-8 without a byte-order mark.
std::optional<wire::Json> parse_manifest_json(std::string_view bytes);

}  // namespace corvantix::extensions

namespace corvantix::wire {

template <>
struct Record<extensions::BrowserExtension> {
  using E = extensions::BrowserExtension;
  static constexpr std::string_view name = "BrowserExtension";
  static constexpr auto fields = std::make_tuple(
      field("browser", &E::browser), field("profile", &E::profile), field("id", &E::id),
      field("name", &E::name), field("version", &E::version), field("description", &E::description),
      field("permissions", &E::permissions), field("hostPermissions", &E::host_permissions),
      field("risk", &E::risk), field("manifestPath", &E::manifest_path));
};

}  // namespace corvantix::wire
