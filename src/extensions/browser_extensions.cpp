/*
 * Lists installed browser extensions by walking from each browser's data folder through its
 * profiles to one version folder per extension, and reading the manifest there.
 * scan_browser_extensions finds the profiles, scan_profile lists their extensions, and
 * read_extension turns one manifest into a record, with names resolved from locale files and a
 * risk level derived from the permissions. Whatever cannot be listed, read or parsed is left out
 * of the result without an error. JSON is parsed with repeated keys kept, so the code here decides
 * what a repeat means.
 */
#include "extensions/browser_extensions.h"

#include <algorithm>
#include <array>

#include "core/text.h"
#include "core/winpath.h"
#include "wire/json.h"

namespace corvantix::extensions {

namespace {

struct BrowserRoot {
  std::string_view browser;
  bool roaming;  // under RoamingAppData rather than LocalAppData
  // Joined in order below the base folder; an empty part is a filler and is skipped.
  std::array<std::string_view, 3> parts;
};

constexpr BrowserRoot kBrowsers[] = {
    {"Chrome", false, {"Google", "Chrome", "User Data"}},
    {"Edge", false, {"Microsoft", "Edge", "User Data"}},
    {"Brave", false, {"BraveSoftware", "Brave-Browser", "User Data"}},
    {"Vivaldi", false, {"Vivaldi", "User Data", ""}},
    {"Opera", true, {"Opera Software", "Opera Stable", ""}},
};

constexpr std::string_view kBroadHosts[] = {"<all_urls>", "*://*/*", "https://*/*"};
// "<all_urls>" stands in both lists, so it counts whether it was declared as a host or as a
// permission.
constexpr std::string_view kHighRisk[] = {"debugger",       "<all_urls>",      "tabCapture",
                                          "desktopCapture", "nativeMessaging", "proxy"};
constexpr std::string_view kMediumRisk[] = {"tabs",
                                            "cookies",
                                            "history",
                                            "privacy",
                                            "downloads",
                                            "webRequest",
                                            "webRequestBlocking",
                                            "management",
                                            "system.cpu",
                                            "clipboardRead"};

// Exact, case-sensitive comparison; an empty list holds none.
template <std::size_t N>
bool holds_any(const std::vector<std::string>& list, const std::string_view (&set)[N]) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
    return std::find(std::begin(set), std::end(set), entry) != std::end(set);
  });
}

// A member of an object by its key: none when absent; `repeated` when the object names
// it twice, which refuses the whole text (parsed with repeats kept).
struct Member {
  // Points into the parsed object, which must outlive this Member.
  const wire::Json* value = nullptr;
  bool repeated = false;
};

Member member(const wire::Json& object, std::string_view key) {
  Member found;
  if (!object.is_object()) return found;
  // Walks the items instead of looking the key up, since a lookup would not reveal a second
  // occurrence. On a repeat, value still points to the first one.
  for (const auto& [name, value] : object.items()) {
    if (name != key) continue;
    if (found.value) {
      found.repeated = true;
      return found;
    }
    found.value = &value;
  }
  return found;
}

// An absent member and one of another type look the same to the caller. Repeats are not reported
// here; read_extension has refused them before it calls this.
std::optional<std::string> string_member(const wire::Json& object, std::string_view key) {
  const Member m = member(object, key);
  if (!m.value || !m.value->is_string()) return std::nullopt;
  return m.value->get<std::string>();
}

// A folder, judged after following links.
bool is_folder(const platform::FileSystem& fs, const std::string& parent,
               const platform::DirEntry& entry) {
  if (entry.info.is_dir && !entry.info.is_symlink) return true;
  if (!entry.info.is_symlink) return false;
  // Only links cost this extra call; a link whose target cannot be examined is no folder.
  auto target = fs.stat(winpath::join(parent, entry.name));
  return target && target->is_dir;
}

// A manifest or messages file larger than this is skipped: a real one is a few KiB.
constexpr std::uint64_t kMaxJsonFileBytes = 4 * 1024 * 1024;

// The whole file, or none when it cannot be read, is no regular file or is too large.
std::optional<std::string> read_small_file(const platform::FileSystem& fs,
                                           const std::string& path) {
  auto file = fs.open_read(path);
  // The size is tested before reading, so an oversized file costs no large buffer.
  if (!file || (*file)->size() > kMaxJsonFileBytes) return std::nullopt;
  // One byte more than the bound shows a file that grew since it was opened.
  auto bytes = (*file)->read_at(0, static_cast<std::size_t>(kMaxJsonFileBytes) + 1);
  if (!bytes || bytes->size() > kMaxJsonFileBytes) return std::nullopt;
  return std::move(*bytes);
}

// A locale names one folder below "_locales": an absolute path, a climb or a share in
// its place would have the scan read, or contact, whatever the manifest names.
bool is_plain_folder_name(std::string_view name) {
  // "en_US" passes; "C:" and "a/b" fail on their separators, while "." and ".." contain none and
  // need their own tests.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:") == std::string_view::npos;
}

// "Profile 1" matches, but "Profile" without the blank does not.
bool is_profile_name(std::string_view name) {
  return name == "Default" || name.starts_with("Profile ");
}

// The manifest's members this scan reads; one of them given twice refuses the manifest.
constexpr std::string_view kManifestMembers[] = {
    "name", "version", "description", "default_locale", "permissions", "host_permissions"};

std::optional<BrowserExtension> read_extension(const platform::Context& ctx,
                                               std::string_view browser, const std::string& profile,
                                               const std::string& extension_dir,
                                               const std::string& id) {
  const platform::FileSystem& fs = *ctx.fs;
  auto entries = fs.list_dir(extension_dir);
  if (!entries) return std::nullopt;
  std::vector<std::string> versions;
  for (const platform::DirEntry& entry : *entries) {
    if (is_folder(fs, extension_dir, entry)) versions.push_back(entry.name);
  }
  // max_element on an empty list returns end(), which must not be dereferenced below.
  if (versions.empty()) return std::nullopt;
  // Byte order, as the names compare, not version order: 1.9.0_0 comes after 1.10.0_0.
  const std::string version_dir =
      winpath::join(extension_dir, *std::max_element(versions.begin(), versions.end()));
  const std::string manifest_path = winpath::join(version_dir, "manifest.json");
  auto bytes = read_small_file(fs, manifest_path);
  if (!bytes) return std::nullopt;
  auto manifest = parse_manifest_json(*bytes);
  if (!manifest) return std::nullopt;
  // Must come before the members are read, because the readers below would quietly take the first
  // of two values. A repeat of any other key is tolerated.
  for (std::string_view key : kManifestMembers) {
    if (member(*manifest, key).repeated) return std::nullopt;
  }

  BrowserExtension ext;
  ext.browser = std::string(browser);
  ext.profile = profile;
  ext.id = id;
  // Kept optional, so that a manifest without a default locale goes straight to the fallback
  // locales.
  const std::optional<std::string> default_locale = string_member(*manifest, "default_locale");
  ext.version = string_member(*manifest, "version").value_or("");
  ext.permissions = manifest_string_list(*manifest, "permissions");
  ext.host_permissions = manifest_string_list(*manifest, "host_permissions");
  if (ext.host_permissions.empty()) {
    // Manifest V2 keeps host patterns among the permissions.
    for (const std::string& p : ext.permissions) {
      if (p.find("://") != std::string::npos || p == "<all_urls>")
        ext.host_permissions.push_back(p);
    }
  }
  ext.name = resolve_manifest_message(ctx, string_member(*manifest, "name").value_or(""),
                                      version_dir, default_locale);
  // An unresolved placeholder comes back as its own text, so the id steps in only when the name is
  // missing, not a string, or empty after resolution.
  if (ext.name.empty()) ext.name = id;
  ext.description = resolve_manifest_message(
      ctx, string_member(*manifest, "description").value_or(""), version_dir, default_locale);
  ext.risk = extension_risk(ext.permissions, ext.host_permissions);
  ext.manifest_path = manifest_path;
  return ext;
}

void scan_profile(const platform::Context& ctx, std::string_view browser,
                  const std::string& profile, const std::string& profile_dir,
                  std::vector<BrowserExtension>& out) {
  const std::string extensions_dir = winpath::join(profile_dir, "Extensions");
  auto entries = ctx.fs->list_dir(extensions_dir);
  // A profile without a readable "Extensions" folder adds nothing.
  if (!entries) return;
  for (const platform::DirEntry& entry : *entries) {
    // The path uses the name as the disk gave it, so the folder can still be opened; only the id
    // is converted to valid UTF-8.
    auto ext = read_extension(ctx, browser, profile, winpath::join(extensions_dir, entry.name),
                              utf8_lossy(entry.name));
    if (ext) out.push_back(std::move(*ext));
  }
}

}  // namespace

std::optional<wire::Json> parse_manifest_json(std::string_view bytes) {
  // Used for manifests and messages files alike. A leading UTF-8 byte order mark is refused, as
  // are invalid bytes. The root may be any JSON value, so callers must allow for one that is no
  // object.
  if (bytes.starts_with("\xEF\xBB\xBF") || !is_valid_utf8(bytes)) return std::nullopt;
  auto value = wire::parse_json(bytes, wire::RepeatedKeys::keep);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// Elements that are not strings are dropped, so ["tabs", 5, "cookies"] gives two entries in their
// order. A missing member or one that is no array gives an empty list.
std::vector<std::string> manifest_string_list(const wire::Json& manifest, std::string_view key) {
  std::vector<std::string> out;
  const Member m = member(manifest, key);
  if (!m.value || !m.value->is_array()) return out;
  for (const wire::Json& element : *m.value) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

std::string extension_risk(const std::vector<std::string>& permissions,
                           const std::vector<std::string>& host_permissions) {
  // The high sets are tested first, so "tabs" together with "proxy" is "high", not "medium".
  if (holds_any(host_permissions, kBroadHosts) || holds_any(permissions, kHighRisk)) return "high";
  if (holds_any(permissions, kMediumRisk)) return "medium";
  return "low";
}

std::optional<std::string> load_locale_messages(const platform::Context& ctx,
                                                const std::string& version_dir,
                                                std::string_view locale, std::string_view key) {
  // The locale comes from the manifest, so it is judged before it becomes part of a path.
  if (!is_plain_folder_name(locale)) return std::nullopt;
  auto bytes =
      read_small_file(*ctx.fs, winpath::join_all(version_dir, "_locales", locale, "messages.json"));
  if (!bytes) return std::nullopt;
  auto messages = parse_manifest_json(*bytes);
  if (!messages || !messages->is_object()) return std::nullopt;
  // The file is a map of messages: a key given twice keeps its later entry.
  const wire::Json* entry = nullptr;
  // Runs to the end without a break, which is what lets the later entry win.
  for (const auto& [name, value] : messages->items()) {
    if (name == key) entry = &value;
  }
  if (!entry || !entry->is_object()) return std::nullopt;
  const Member message = member(*entry, "message");
  // Inside one entry the rule is stricter: "message" given twice makes the lookup fail, and the
  // caller goes on to its next locale.
  if (message.repeated || !message.value || !message.value->is_string()) return std::nullopt;
  return message.value->get<std::string>();
}

std::string resolve_manifest_message(const platform::Context& ctx, std::string_view text,
                                     const std::string& version_dir,
                                     const std::optional<std::string>& default_locale) {
  constexpr std::string_view kPrefix = "__MSG_";
  constexpr std::string_view kSuffix = "__";
  // Eight is the prefix plus the suffix. "__MSG__" has 7 characters and matches both by sharing an
  // underscore; without this test the length below would wrap around.
  if (text.size() < 8 || !text.starts_with(kPrefix) || !text.ends_with(kSuffix)) {
    return std::string(text);
  }
  // "__MSG_appName__" has 15 characters, of which the 7 of "appName" remain.
  const std::string_view key =
      text.substr(kPrefix.size(), text.size() - kPrefix.size() - kSuffix.size());
  std::vector<std::string> locales;
  if (default_locale) locales.push_back(*default_locale);
  for (std::string_view fallback : {"en", "en_US", "en_GB"}) locales.emplace_back(fallback);
  // The default locale goes first, and each locale that lacks the message passes the search on to
  // the next.
  for (const std::string& locale : locales) {
    if (auto message = load_locale_messages(ctx, version_dir, locale, key)) return *message;
  }
  // The placeholder is returned unchanged, so the caller still has something to show.
  return std::string(text);
}

std::vector<BrowserExtension> scan_browser_extensions(const platform::Context& ctx) {
  std::vector<BrowserExtension> out;
  const auto local = ctx.folders->path(platform::KnownFolder::LocalAppData);
  // Without this folder the scan ends empty, even for the browser kept under the roaming folder.
  if (!local) return out;
  // Falls back to the local folder, so a missing roaming folder does not stop the other browsers
  // from being scanned.
  const std::string roaming =
      ctx.folders->path(platform::KnownFolder::RoamingAppData).value_or(*local);
  for (const BrowserRoot& browser : kBrowsers) {
    std::string root = browser.roaming ? roaming : *local;
    for (std::string_view part : browser.parts) {
      if (!part.empty()) root = winpath::join(root, part);
    }
    auto entries = ctx.fs->list_dir(root);
    // A root that cannot be listed, as when the browser is not installed, skips only that browser.
    if (!entries) continue;
    for (const platform::DirEntry& entry : *entries) {
      // The name is stored as the profile without conversion, so it must already be valid UTF-8.
      if (!is_valid_utf8(entry.name) || !is_profile_name(entry.name)) continue;
      // Comes after the name test, so links are followed only for names that could be profiles.
      if (!is_folder(*ctx.fs, root, entry)) continue;
      scan_profile(ctx, browser.browser, entry.name, winpath::join(root, entry.name), out);
    }
  }
  return out;
}

}  // namespace corvantix::extensions
