#pragma once
// Removal of what a scan found, one item at a time and by the item's kind. Every
// routine answers one DeleteResult and writes one audit line, whatever happens; none
// stops a batch.
//
// Files and folders go to the Recycle Bin only after the path-safety check, and the
// check is made twice: on the path as given, then on the path the Recycle Bin is handed,
// whose folders are resolved to their final form (links and ".." followed). The Recycle
// Bin receives exactly that second text, so a junction or link in a middle folder cannot
// lead the move into a place the first check would have refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "modules/scan_item.h"
#include "platform/context.h"
#include "platform/process_lock.h"
#include "platform/recycle_bin.h"
#include "wire/record.h"

namespace corvantix::cleanup {

// The outcome of one removal. `bytes` counts only when `ok` is true.
struct DeleteResult {
  std::string path;
  bool ok = false;
  std::optional<std::string> error;
  std::uint64_t bytes = 0;

  bool operator==(const DeleteResult&) const = default;
};

// The kind of a request: its text ("file", "registry-key", ...) or an object with that
// text as its only key and null as its value.
struct RequestKind {
  ItemKind value = ItemKind::file;
  bool operator==(const RequestKind&) const = default;
};

// One element of `delete_items`: an object {"path", "kind", "valueName"} or an array of
// one to three elements in that order; `kind` is "file" when missing.
struct DeleteRequest {
  std::string path;
  RequestKind kind;
  std::optional<std::string> value_name;

  bool operator==(const DeleteRequest&) const = default;
};

// What the routines reach the system through.
struct RemovalPorts {
  const platform::Context& ctx;
  const platform::RecycleBin& bin;
  const platform::ProcessLocks& locks;  // the audit log's rotation
};

// Moves one file or folder to the Recycle Bin after the path-safety checks. `bytes` is
// the size read from the path's metadata (links followed; a folder's own entry), 0 when
// it cannot be read, in every outcome. Audit line "recycle-refused" for a refusal,
// "recycle" otherwise; the result's path and the audit target are the path as given.
DeleteResult recycle_path(const RemovalPorts& ports, std::string_view path);

// Only folders whose whole subtree holds no file (an empty folder, or a chain of them),
// checked at the call, each through recycle_path. Its own refusals ("path does not
// exist", "delete_paths only accepts empty directories", "directory is not empty")
// write a "recycle-refused" audit line, as recycle_path's do.
std::vector<DeleteResult> delete_paths(const RemovalPorts& ports,
                                       const std::vector<std::string>& paths);

// The error of a "registry-value" request that names no value; nothing is deleted.
inline constexpr std::string_view kValueNameRequired = "valueName is required for a registry value";

// One request by its kind: files to recycle_path, registry items to
// delete_registry_item (backup first; a "registry-value" without a value name is
// refused with kValueNameRequired and audit line "reg-delete"), devices to pnputil
// (elevated only) and firewall rules to their PowerShell removal.
DeleteResult delete_item(const RemovalPorts& ports, const DeleteRequest& request);

// Each request as delete_item takes it, in order, except that consecutive firewall
// rules are removed together in one PowerShell run per batch; one result and one audit
// line per request.
std::vector<DeleteResult> delete_items(const RemovalPorts& ports,
                                       const std::vector<DeleteRequest>& requests);

}  // namespace corvantix::cleanup

namespace corvantix::wire {

template <>
struct Record<cleanup::DeleteResult> {
  static constexpr std::string_view name = "DeleteResult";
  static constexpr auto fields = std::make_tuple(
      field("path", &cleanup::DeleteResult::path), field("ok", &cleanup::DeleteResult::ok),
      field("error", &cleanup::DeleteResult::error), field("bytes", &cleanup::DeleteResult::bytes));
};

template <>
struct Codec<cleanup::RequestKind> {
  static bool decode(const Json& v, cleanup::RequestKind& out, DecodeError& err);
  static void encode(const cleanup::RequestKind& v, Sink& sink) {
    Codec<ItemKind>::encode(v.value, sink);
  }
};

template <>
struct Record<cleanup::DeleteRequest> {
  static constexpr std::string_view name = "DeleteRequest";
  static constexpr auto fields =
      std::make_tuple(field("path", &cleanup::DeleteRequest::path),
                      defaulted_field("kind", &cleanup::DeleteRequest::kind),
                      defaulted_field("valueName", &cleanup::DeleteRequest::value_name));
  // Any key given twice is refused, an unknown one included.
  static constexpr bool refuse_repeated_keys = true;
};

}  // namespace corvantix::wire
