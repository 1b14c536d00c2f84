/*
 * Turns a module id into a folder name, recycles that folder and then reloads the catalogue into
 * the caller's manifest list.
 */
#include "cleanup/user_module_removal.h"

#include "core/winpath.h"
#include "modules/catalogue.h"
#include "modules/module_folders.h"
#include "modules/user_modules.h"

namespace corvantix::cleanup {

Status delete_user_module(ManifestList& manifests, const RemovalPorts& ports,
                          const CatalogueHost& host, std::string_view module_id) {
  const std::string name = sanitize_module_id(module_id);
  if (name.empty()) return make_error("invalid module id");
  const std::string folder = winpath::join(user_modules_dir(ports.ctx), name);
  if (ports.ctx.fs->exists(folder)) {
    DeleteResult removed = recycle_path(ports, folder);
    if (!removed.ok) return make_error(removed.error.value_or("delete failed"));
  }
  // Reached also when the folder was already gone, so the list is loaded anew in that case too.
  reload_modules(manifests, ports.ctx, host);
  return Status::success();
}

}  // namespace corvantix::cleanup
