/*
 * Builds the module catalogue by walking the built-in and the user folder and parsing the
 * manifests found there. load_modules_from_dir serves one source and load_all_modules joins the
 * two, lets user modules displace built-in ones and then applies the conditions. A bad manifest
 * costs only itself: it is reported through the host's diagnostics and the walk goes on.
 */
#include "modules/module_loader.h"

#include <algorithm>
#include <set>

#include "core/text.h"
#include "core/winpath.h"
#include "modules/module_conditions.h"
#include "modules/module_folders.h"

namespace corvantix {

namespace {

// Folders deeper than this are not listed: a manifest lies in the folder itself, in a
// sub-folder or in a sub-sub-folder.
constexpr int kDeepestListedFolder = 2;

Result<Manifest> read_manifest(const platform::Context& ctx, const std::string& path) {
  auto text = ctx.fs->read_file(path);
  if (!text) return make_error(text.error());
  if (!is_valid_utf8(*text)) return make_error("stream did not contain valid UTF-8");
  return parse_manifest(*text);
}

void load_folder(const platform::Context& ctx, const CatalogueHost& host, const std::string& dir,
                 int depth, bool builtin, std::vector<Manifest>& out) {
  auto entries = ctx.fs->list_dir(dir);
  // A folder that cannot be listed adds nothing and leaves no diagnostic; its siblings are still
  // read.
  if (!entries) return;
  for (const platform::DirEntry& entry : *entries) {
    const std::string path = winpath::join(dir, entry.name);
    // Tested before is_dir, so a link to a folder is not entered either and cannot lead the walk
    // out of the tree.
    if (entry.info.is_symlink) continue;
    if (entry.info.is_dir) {
      // The starting folder has depth 0, so folders at depth 1 and 2 are listed, while one at
      // depth 3 is not, because 2 < 2 fails.
      if (depth < kDeepestListedFolder) load_folder(ctx, host, path, depth + 1, builtin, out);
      continue;
    }
    if (entry.name != "manifest.json") continue;
    auto manifest = read_manifest(ctx, path);
    if (!manifest) {
      write_diagnostic(host, "failed to load manifest " + path + ": " + manifest.error());
      continue;
    }
    // Set after parsing, so origin and folder come from the walk, whatever the parser left in
    // these fields.
    manifest->builtin = builtin;
    manifest->module_dir = dir;
    write_diagnostic(host, "loaded module " + manifest->id + " (" + path + ")");
    out.push_back(std::move(*manifest));
  }
}

}  // namespace

std::vector<Manifest> load_modules_from_dir(const platform::Context& ctx, const CatalogueHost& host,
                                            const std::string& dir, bool builtin) {
  std::vector<Manifest> out;
  if (!ctx.fs->exists(dir)) {
    write_diagnostic(host, "modules dir not found: " + dir);
    return out;
  }
  write_diagnostic(host, "scanning modules in " + dir);
  load_folder(ctx, host, dir, 0, builtin, out);
  return out;
}

std::vector<Manifest> load_all_modules(const platform::Context& ctx, const CatalogueHost& host) {
  std::vector<Manifest> modules =
      load_modules_from_dir(ctx, host, builtin_modules_dir(ctx, host), true);
  std::vector<Manifest> user = load_modules_from_dir(ctx, host, user_modules_dir(ctx), false);
  std::set<std::string> user_ids;
  for (const Manifest& m : user) user_ids.insert(m.id);
  // Only built-in entries are erased; two user modules with the same id both stay.
  std::erase_if(modules, [&](const Manifest& m) { return user_ids.count(m.id) > 0; });
  modules.insert(modules.end(), std::make_move_iterator(user.begin()),
                 std::make_move_iterator(user.end()));
  // Runs after the replacement: a user module whose condition fails has already displaced its
  // built-in namesake, so neither appears.
  std::erase_if(modules, [&](const Manifest& m) { return !evaluate_when(ctx, host, m); });
  return modules;
}

}  // namespace corvantix
