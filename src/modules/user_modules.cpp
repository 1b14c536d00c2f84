#include "modules/user_modules.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "common/atomic_json.h"
#include "core/text.h"
#include "core/winpath.h"
#include "modules/catalogue.h"
#include "modules/manifest.h"
#include "modules/module_folders.h"
#include "modules/module_loader.h"
#include "wire/json.h"

namespace corvantix {

namespace {

bool is_id_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

constexpr std::string_view kRepeatRefusal = "duplicate field ";

// The same value with the keys of every object in ascending byte order; a key that
// repeats keeps its later value.
wire::Json sorted_keys(const wire::Json& value) {
  if (value.is_array()) {
    wire::Json out = wire::Json::array();
    for (const wire::Json& item : value) out.push_back(sorted_keys(item));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<std::pair<const std::string*, const wire::Json*>> members;
  for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(&it.key(), &*it);
  std::stable_sort(members.begin(), members.end(),
                   [](const auto& a, const auto& b) { return *a.first < *b.first; });
  wire::Json out = wire::Json::object();
  for (const auto& [key, member] : members) out[*key] = sorted_keys(*member);
  return out;
}

// Explorer by its full path: a bare name would run whatever "explorer.exe" the
// program search finds first, the current folder included.
void show_in_explorer(const platform::Context& ctx, const std::string& folder) {
  auto windows = ctx.folders->path(platform::KnownFolder::Windows);
  if (!windows) return;
  platform::ProcessSpec spec;
  spec.program = winpath::join(*windows, "explorer.exe");
  spec.args = {folder};
  auto ignore = [](const std::string&) {};
  auto child = ctx.processes->start(spec, ignore, ignore);
  if (!child) return;
  // Not awaited by the caller; the child is reaped on a thread of its own.
  std::thread([c = std::move(*child)]() mutable { c->wait(); }).detach();
}

}  // namespace

std::string sanitize_module_id(std::string_view id) {
  std::string out;
  for (char32_t cp : chars_to_vec(id)) {
    out.push_back(cp < 0x80 && is_id_char(static_cast<unsigned char>(cp)) ? static_cast<char>(cp)
                                                                          : '-');
  }
  const auto first = out.find_first_not_of('-');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of('-') - first + 1);
}

Result<std::string> save_user_module(ManifestList& manifests, const platform::Context& ctx,
                                     const CatalogueHost& host, std::string_view manifest_json,
                                     bool powershell_allowed) {
  // Repeats are judged as the catalogue judges them when it loads the file: a member
  // given twice is refused, a repeated unknown key or map entry is not (the copy
  // written keeps the later one).
  Result<wire::Json> parsed = wire::parse_json(manifest_json, wire::RepeatedKeys::keep);
  if (!parsed) return std::move(parsed).take_error();
  if (Result<Manifest> judged = parse_manifest(manifest_json);
      !judged && judged.error().starts_with(kRepeatRefusal)) {
    return std::move(judged).take_error();
  }
  const wire::Json& value = *parsed;
  if (!value.is_object() || !value.contains("id") || !value.at("id").is_string()) {
    return make_error("manifest missing id");
  }
  const std::string id = sanitize_module_id(value.at("id").get_ref<const std::string&>());
  if (id.empty()) {
    return make_error(
        "Module id is empty after sanitization. Pick a name with at least one letter or digit.");
  }
  if (!powershell_allowed && value.contains("engine") && value.at("engine").is_string() &&
      eq_ignore_ascii_case(value.at("engine").get_ref<const std::string&>(), "powershell")) {
    return make_error(
        "PowerShell modules are disabled. Enable them in Settings → Advanced before saving a "
        "PowerShell scan.");
  }
  for (const Manifest& builtin :
       load_modules_from_dir(ctx, host, builtin_modules_dir(ctx, host), true)) {
    if (eq_ignore_ascii_case(builtin.id, id)) {
      return make_error("'" + id + "' clashes with a built-in module id. Choose a different name.");
    }
  }
  const std::string folder = winpath::join(user_modules_dir(ctx), id);
  if (Status s = ctx.fs->create_directories(folder); !s) return make_error(s.error());
  const std::string file = winpath::join(folder, "manifest.json");
  // Through a sibling and a rename: a crash while saving over a module keeps the old one.
  if (Status s = write_json_atomic(ctx, file, wire::dump_pretty(sorted_keys(value))); !s) {
    return make_error("Write failed (is the file open in another editor?): " + s.error());
  }
  reload_modules(manifests, ctx, host);
  return file;
}

Result<std::string> open_modules_folder(const platform::Context& ctx) {
  const std::string folder = user_modules_dir(ctx);
  if (Status s = ctx.fs->create_directories(folder); !s) return make_error(s.error());
  show_in_explorer(ctx, folder);
  return folder;
}

}  // namespace corvantix
