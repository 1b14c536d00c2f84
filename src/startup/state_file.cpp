/*
 * Translates between the text of the state file and a StateFile map of restore records. Loading
 * goes from the path to the bytes to decode_startup_state, which parses the JSON and hands each
 * member of `disabled` to decode_record; one bad record fails the whole decode, and the reason
 * comes back in `unreadable`. Saving runs the other way, through encode_record and an atomic
 * replace of the file. A caller has to look at `unreadable` before it saves, because the state
 * beside it is empty and would overwrite the records on disk.
 */
#include "startup/state_file.h"

#include <string_view>
#include <utility>
#include <vector>

#include "common/atomic_json.h"
#include "common/data_dir.h"
#include "core/text.h"
#include "core/winpath.h"
#include "platform/registry.h"
#include "wire/json.h"

namespace corvantix::startup {

namespace {

using wire::Json;

// Empty text counts as blank too, since the search then finds nothing.
bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

struct TypeName {
  std::uint32_t type;
  std::string_view name;
};
// Read in both directions, by name when decoding and by number when encoding, so one new row
// serves both.
constexpr TypeName kTextTypes[] = {{platform::reg_type::sz, "REG_SZ"},
                                   {platform::reg_type::expand_sz, "REG_EXPAND_SZ"},
                                   {platform::reg_type::multi_sz, "REG_MULTI_SZ"}};

std::optional<std::uint32_t> type_from_name(std::string_view name) {
  for (const TypeName& row : kTextTypes) {
    if (row.name == name) return row.type;
  }
  return std::nullopt;
}

std::string_view type_name(std::uint32_t type) {
  for (const TypeName& row : kTextTypes) {
    if (row.type == type) return row.name;
  }
  // A type outside the table is written under this name, so the text still passes type_from_name
  // on the next load.
  return "REG_SZ";
}

// The members of one object, each key once; repeats are the caller's decision.
using Members = std::vector<std::pair<std::string, const Json*>>;

// Takes over every pair the object holds, so a key repeated there is repeated here. The pointers
// lead into `value`, which must outlive the list. `what` only names the object in the error.
Result<Members> members_of(const Json& value, std::string_view what) {
  if (!value.is_object()) return make_error(std::string(what) + " is not an object");
  Members out;
  for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
    out.emplace_back(key, &member);
  }
  return out;
}

// Reads one record's fields: each wanted field present once with its JSON type, every
// other member skipped.
class FieldReader {
 public:
  explicit FieldReader(const Members& members) : members_(members) {}

  // Scans to the end even after a hit, because a second member of the same name is an error. An
  // absent optional field is a success holding a null pointer, so a caller passing `required` as
  // false must test the inner pointer as well.
  Result<const Json*> find(std::string_view key, bool required) const {
    const Json* found = nullptr;
    for (const auto& [name, value] : members_) {
      if (name != key) continue;
      if (found) return make_error("duplicate field `" + std::string(key) + "`");
      found = value;
    }
    if (!found && required) return make_error("missing field `" + std::string(key) + "`");
    return found;
  }

  Status text(std::string_view key, std::string& out) const {
    auto found = find(key, true);
    if (!found) return std::move(found).take_error();
    // A JSON null fails here as well: `"kind": null` is a wrong type, not a missing field.
    if (!(*found)->is_string())
      return make_error("field `" + std::string(key) + "` is not a string");
    out = (*found)->get<std::string>();
    return {};
  }

  Status boolean(std::string_view key, bool& out) const {
    auto found = find(key, true);
    if (!found) return std::move(found).take_error();
    if (!(*found)->is_boolean())
      return make_error("field `" + std::string(key) + "` is not a boolean");
    out = (*found)->get<bool>();
    return {};
  }

 private:
  const Members& members_;
};

Result<DisabledRecord> decode_record(const Json& value) {
  auto members = members_of(value, "a record");
  if (!members) return std::move(members).take_error();
  const FieldReader fields(*members);
  std::string kind;
  if (Status s = fields.text("kind", kind); !s) return make_error(s.error());
  // The braced steps have all run, in written order, before this is entered; it only picks the
  // first failure. Fields read by the other steps may already be filled, but the record is dropped
  // on error.
  auto all = [](std::initializer_list<Status> steps) -> Status {
    for (const Status& s : steps) {
      if (!s) return s;
    }
    return {};
  };
  if (kind == "registry") {
    RegistryRecord r;
    Status s =
        all({fields.text("hive", r.hive), fields.text("view", r.view),
             fields.text("sub_key", r.sub_key), fields.text("original_name", r.original_name),
             fields.text("renamed_to", r.renamed_to), fields.text("command", r.command)});
    if (!s) return make_error(s.error());
    // Three outcomes: absent leaves `value_type` unset, a name from the table sets it, and
    // anything else fails the record. "REG_DWORD", a number and null all end in the same error.
    auto type = fields.find("value_type", false);
    if (!type) return std::move(type).take_error();
    if (*type) {
      const auto known =
          (*type)->is_string() ? type_from_name((*type)->get<std::string>()) : std::nullopt;
      if (!known) return make_error("field `value_type` is not a registry text type");
      r.value_type = *known;
    }
    return DisabledRecord(std::move(r));
  }
  if (kind == "shortcut") {
    ShortcutRecord r;
    Status s = all({fields.text("original_path", r.original_path),
                    fields.text("moved_to", r.moved_to), fields.text("name", r.name)});
    if (!s) return make_error(s.error());
    return DisabledRecord(std::move(r));
  }
  if (kind == "service") {
    ServiceRecord r;
    Status s = all({fields.text("service_name", r.service_name),
                    fields.text("original_start_type", r.original_start_type),
                    fields.boolean("original_delayed_auto_start", r.original_delayed_auto_start),
                    fields.text("display_name", r.display_name)});
    if (!s) return make_error(s.error());
    return DisabledRecord(std::move(r));
  }
  if (kind == "task") {
    TaskRecord r;
    if (Status s = fields.text("task_path", r.task_path); !s) return make_error(s.error());
    return DisabledRecord(std::move(r));
  }
  // An unknown kind fails the load instead of being skipped, as a skipped record would vanish from
  // the file at the next save.
  return make_error("unknown record kind `" + kind + "`");
}

Result<StateFile> decode_state(std::string_view text) {
  // Repeated keys must survive parsing: FieldReader rejects a repeated field, while a repeated id
  // below is settled in favour of the later record.
  auto parsed = wire::parse_json(text, wire::RepeatedKeys::keep);
  if (!parsed) return std::move(parsed).take_error();
  auto top = members_of(*parsed, "the document");
  if (!top) return std::move(top).take_error();
  // `{}` is refused for lacking `disabled`. Other top-level members are ignored, and
  // encode_startup_state does not write them back.
  auto disabled = FieldReader(*top).find("disabled", true);
  if (!disabled) return std::move(disabled).take_error();
  auto entries = members_of(**disabled, "`disabled`");
  if (!entries) return std::move(entries).take_error();
  StateFile state;
  for (const auto& [id, value] : *entries) {
    auto record = decode_record(*value);
    if (!record) return make_error("record `" + id + "`: " + record.error());
    // A repeated id: the later record stands.
    state.disabled.insert_or_assign(id, std::move(*record));
  }
  return state;
}

Json encode_record(const DisabledRecord& record) {
  Json out = Json::object();
  std::visit(
      [&out](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, RegistryRecord>) {
          out["kind"] = "registry";
          out["hive"] = r.hive;
          out["view"] = r.view;
          out["sub_key"] = r.sub_key;
          out["original_name"] = r.original_name;
          out["renamed_to"] = r.renamed_to;
          out["command"] = r.command;
          // Written only when set, so a record read without a type is saved without one and keeps
          // its meaning.
          if (r.value_type) out["value_type"] = std::string(type_name(*r.value_type));
        } else if constexpr (std::is_same_v<R, ShortcutRecord>) {
          out["kind"] = "shortcut";
          out["original_path"] = r.original_path;
          out["moved_to"] = r.moved_to;
          out["name"] = r.name;
        } else if constexpr (std::is_same_v<R, ServiceRecord>) {
          out["kind"] = "service";
          out["service_name"] = r.service_name;
          out["original_start_type"] = r.original_start_type;
          out["original_delayed_auto_start"] = r.original_delayed_auto_start;
          out["display_name"] = r.display_name;
        } else {
          // Reached by TaskRecord as the remaining alternative. A type added to DisabledRecord
          // needs its own branch above, and one in decode_record.
          out["kind"] = "task";
          out["task_path"] = r.task_path;
        }
      },
      record);
  return out;
}

}  // namespace

std::string startup_state_path(const platform::Context& ctx) {
  return winpath::join(data_dir_or_fallback(ctx), "startup-state.json");
}

LoadedState decode_startup_state(std::string_view text) {
  // Removed before the blank test, so a file holding nothing but the mark counts as empty.
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  // `unreadable` stays unset here, which tells the caller that saving over the file loses nothing.
  if (is_blank(text)) return {};
  if (!is_valid_utf8(text)) return {{}, "the file is not UTF-8 text"};
  auto state = decode_state(text);
  if (!state) return {{}, state.error()};
  return {std::move(*state), std::nullopt};
}

LoadedState load_startup_state(const platform::Context& ctx) {
  const std::string path = startup_state_path(ctx);
  // Tested apart from the read: a missing file is an empty state, whereas a failed read must be
  // reported as unreadable.
  if (!ctx.fs->exists(path)) return {};
  auto text = ctx.fs->read_file(path);
  if (!text) return {{}, text.error()};
  return decode_startup_state(*text);
}

std::string encode_startup_state(const StateFile& state) {
  Json disabled = Json::object();
  for (const auto& [id, record] : state.disabled) disabled[id] = encode_record(record);
  Json top = Json::object();
  top["disabled"] = std::move(disabled);
  // Indents by two spaces and leaves non-ASCII text as UTF-8. With `replace`, invalid bytes in a
  // string become U+FFFD; the default handler would throw.
  return top.dump(2, ' ', false, Json::error_handler_t::replace);
}

Status save_startup_state(const platform::Context& ctx, const StateFile& state) {
  const std::string path = startup_state_path(ctx);
  const std::string folder = winpath::parent(path);
  if (!folder.empty()) {
    // A failure here ends the save before the existing file is touched.
    if (Status made = ctx.fs->create_directories(folder); !made) return made;
  }
  return write_json_atomic(ctx, path, encode_startup_state(state));
}

std::string unreadable_state_message(const std::string& reason) {
  return "startup-state.json cannot be read; it was left unchanged: " + reason;
}

}  // namespace corvantix::startup
