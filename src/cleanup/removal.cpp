#include "cleanup/removal.h"

#include "cleanup/audit_log.h"
#include "cleanup/device_removal.h"
#include "cleanup/firewall_removal.h"
#include "cleanup/path_safety.h"
#include "cleanup/registry_removal.h"
#include "core/winpath.h"
#include "wire/json.h"

namespace corvantix::wire {

bool Codec<cleanup::RequestKind>::decode(const Json& v, cleanup::RequestKind& out,
                                         DecodeError& err) {
  // {"registry-key": null} names the kind as well as its text does.
  if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    return Codec<ItemKind>::decode(Json(v.begin().key()), out.value, err);
  }
  return Codec<ItemKind>::decode(v, out.value, err);
}

}  // namespace corvantix::wire

namespace corvantix::cleanup {

namespace {

void audit(const RemovalPorts& ports, std::string_view action, std::string_view target,
           std::uint64_t bytes, bool ok, const std::optional<std::string>& error) {
  std::optional<std::string_view> text;
  if (error) text = *error;
  audit_log_append(ports.ctx, ports.locks, action, target, bytes, ok, text);
}

std::optional<PathRefusal> refusal_for(const RemovalPorts& ports, std::string_view path) {
  DeletePathFacts facts = delete_path_facts(ports.ctx, remote_drive_query(ports.ctx));
  return check_delete_path(path, facts);
}

// The text the Recycle Bin is handed: the folder that holds the last element in its
// final form (every link and ".." on the way resolved), the last element as written,
// so that a link at the end is moved itself. A separator at the end names the same
// element.
Result<std::string> resolved_for_recycling(const platform::Context& ctx, std::string_view path) {
  std::string_view text = path;
  while (text.size() > 1 && winpath::is_separator(text.back())) text.remove_suffix(1);
  const std::string name = winpath::file_name(text);
  const std::string folder = winpath::parent(text);
  if (folder.empty() || name.empty() || name == "." || name == "..") {
    return make_error("cannot resolve the folder of " + std::string(path));
  }
  auto resolved = ctx.fs->canonical(folder);
  if (!resolved) return make_error("cannot resolve " + folder + ": " + resolved.error());
  return winpath::join(*resolved, name);
}

// The empty-folder search's limit: a chain deeper than this counts as not empty.
constexpr int kEmptyChainDepth = 64;

// Whether the folder's whole subtree is folders alone: any file, link or other reparse
// point, a folder that cannot be listed or a chain deeper than the search goes keeps it.
bool holds_no_file(const platform::FileSystem& fs, const std::string& folder, int depth) {
  if (depth > kEmptyChainDepth) return false;
  auto entries = fs.list_dir(folder);
  if (!entries) return false;
  for (const platform::DirEntry& entry : *entries) {
    const platform::FileInfo& info = entry.info;
    if (!info.is_dir || info.is_symlink || (info.attributes & platform::kAttributeReparsePoint)) {
      return false;
    }
    if (!holds_no_file(fs, winpath::join(folder, entry.name), depth + 1)) return false;
  }
  return true;
}

}  // namespace

DeleteResult recycle_path(const RemovalPorts& ports, std::string_view path) {
  const platform::Context& ctx = ports.ctx;
  const std::string given(path);
  auto info = ctx.fs->stat(given);
  const std::uint64_t size = info ? info->size : 0;

  auto refuse = [&](const PathRefusal& refusal) {
    DeleteResult result{given, false, path_refusal_text(refusal), size};
    audit(ports, "recycle-refused", given, size, false, result.error);
    return result;
  };
  if (auto refusal = refusal_for(ports, given)) return refuse(*refusal);

  auto resolved = resolved_for_recycling(ctx, given);
  if (!resolved) {
    DeleteResult result{given, false, resolved.error(), size};
    audit(ports, "recycle", given, size, false, result.error);
    return result;
  }
  if (auto refusal = refusal_for(ports, *resolved)) return refuse(*refusal);

  if (Status moved = ports.bin.recycle(*resolved); !moved) {
    DeleteResult result{given, false, moved.error(), size};
    audit(ports, "recycle", given, size, false, result.error);
    return result;
  }
  audit(ports, "recycle", given, size, true, std::nullopt);
  return DeleteResult{given, true, std::nullopt, size};
}

std::vector<DeleteResult> delete_paths(const RemovalPorts& ports,
                                       const std::vector<std::string>& paths) {
  std::vector<DeleteResult> results;
  results.reserve(paths.size());
  auto refuse = [&](const std::string& path, std::string why) {
    DeleteResult refused{path, false, std::move(why), 0};
    audit(ports, "recycle-refused", path, 0, false, refused.error);
    results.push_back(std::move(refused));
  };
  for (const std::string& path : paths) {
    auto info = ports.ctx.fs->stat(path);
    if (!info) {
      refuse(path, "path does not exist");
      continue;
    }
    if (!info->is_dir) {
      refuse(path, "delete_paths only accepts empty directories");
      continue;
    }
    // Checked again here, whatever the search saw: a file that appeared since keeps
    // the folder.
    if (!holds_no_file(*ports.ctx.fs, path, 0)) {
      refuse(path, "directory is not empty");
      continue;
    }
    results.push_back(recycle_path(ports, path));
  }
  return results;
}

DeleteResult delete_item(const RemovalPorts& ports, const DeleteRequest& request) {
  switch (request.kind.value) {
    case ItemKind::file:
      return recycle_path(ports, request.path);
    case ItemKind::registry_key:
      return delete_registry_item(ports, request.path, std::nullopt);
    case ItemKind::registry_value:
      // The registry routine takes a missing name for "the whole key": a value request
      // without one must never become a key deletion.
      if (!request.value_name) {
        DeleteResult refused{request.path, false, std::string(kValueNameRequired), 0};
        audit(ports, "reg-delete", request.path, 0, false, refused.error);
        return refused;
      }
      return delete_registry_item(ports, request.path, request.value_name);
    case ItemKind::pnp_device:
      return remove_pnp_device_item(ports, request.path);
    case ItemKind::firewall_rule:
      return delete_firewall_rule_item(ports, request.path);
  }
  return DeleteResult{request.path, false, "unknown item kind", 0};
}

std::vector<DeleteResult> delete_items(const RemovalPorts& ports,
                                       const std::vector<DeleteRequest>& requests) {
  std::vector<DeleteResult> results;
  results.reserve(requests.size());
  for (std::size_t i = 0; i < requests.size();) {
    if (requests[i].kind.value != ItemKind::firewall_rule) {
      results.push_back(delete_item(ports, requests[i]));
      ++i;
      continue;
    }
    // A run of firewall rules (a firewall module's whole result, as a rule) shares its
    // PowerShell starts, which would otherwise cost seconds per rule.
    std::vector<std::string> names;
    for (; i < requests.size() && requests[i].kind.value == ItemKind::firewall_rule; ++i) {
      names.push_back(requests[i].path);
    }
    for (DeleteResult& result : delete_firewall_rule_items(ports, names)) {
      results.push_back(std::move(result));
    }
  }
  return results;
}

}  // namespace corvantix::cleanup
