#include "modules/module_meta.h"

#include <chrono>
#include <set>
#include <utility>
#include <vector>

#include "common/atomic_json.h"
#include "common/data_dir.h"
#include "core/text.h"
#include "core/winpath.h"
#include "wire/json.h"

namespace corvantix {

namespace {

// The file's own rule on repeated keys differs by level: a module id given twice keeps
// its last entry, a key repeated inside one entry spoils the whole file. The strict
// reader refuses every repeat, so this one reads the text with the library's parser
// and checks the inner levels itself.
std::optional<wire::Json> parse_table_text(std::string_view text) {
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  wire::Json::parser_callback_t watch = [&](int, wire::Json::parse_event_t event,
                                            wire::Json& parsed) {
    switch (event) {
      case wire::Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case wire::Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case wire::Json::parse_event_t::key:
        if (open_objects.size() > 1 &&
            !open_objects.back().insert(parsed.get<std::string>()).second) {
          repeated = true;
        }
        break;
      default:
        break;
    }
    return true;
  };
  wire::Json value = wire::Json::parse(text.begin(), text.end(), watch, false);
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

}  // namespace

std::string module_meta_path(const platform::Context& ctx) {
  const std::string data = data_dir_or_fallback(ctx);
  return winpath::join_all(data, "history", "module_meta.json");
}

ModuleMetaTable read_module_meta(const platform::Context& ctx, const std::string& path) {
  auto text = ctx.fs->read_file(path);
  if (!text || !is_valid_utf8(*text)) return {};
  const std::string_view trimmed = trim_ascii(*text);
  if (trimmed.empty()) return {};
  std::optional<wire::Json> value = parse_table_text(trimmed);
  if (!value || !value->is_object()) return {};
  ModuleMetaTable table;
  for (const auto& [id, entry] : value->items()) {
    // The record decoder would also take an array of the four values; the file has
    // objects only.
    if (!entry.is_object()) return {};
    Result<ModuleMeta> meta = wire::decode<ModuleMeta>(entry);
    if (!meta) return {};
    table.insert_or_assign(id, std::move(*meta));
  }
  return table;
}

Status record_module_meta(const platform::Context& ctx, std::string_view module_id,
                          std::uint32_t items, std::uint64_t bytes, std::uint64_t duration_ms) {
  std::lock_guard lock(module_meta_lock());
  const std::string path = module_meta_path(ctx);
  ModuleMetaTable table = read_module_meta(ctx, path);
  ModuleMeta& entry = table[std::string(module_id)];
  entry.last_run_at = std::chrono::time_point_cast<wire::TimePoint::duration>(ctx.clock->now());
  entry.last_items = items;
  entry.last_bytes = bytes;
  entry.last_duration_ms = duration_ms;
  if (Status made = ctx.fs->create_directories(winpath::parent(path)); !made) return made;
  return write_json_atomic(ctx, path, wire::encode_pretty(table));
}

std::string list_module_meta(const platform::Context& ctx) {
  ModuleMetaTable table;
  {
    std::lock_guard lock(module_meta_lock());
    table = read_module_meta(ctx, module_meta_path(ctx));
  }
  return wire::encode(table);
}

std::mutex& module_meta_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace corvantix
