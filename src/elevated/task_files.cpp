/*
 * Names the task and result files and converts their contents between structs and JSON. The
 * serialize and deserialize functions go through the wire layer, which comes back to the Codec
 * specializations at the end. Requests, results and responses follow their Record field lists; a
 * task is a variant, so its codec picks the alternative by the "kind" member and leaves the
 * remaining members to that alternative's own record. The kind strings in the structs are thus the
 * one source for writing, matching and listing.
 */
#include "elevated/task_files.h"

#include <optional>

#include "core/winpath.h"
#include "platform/random.h"
#include "wire/json.h"

namespace corvantix::elevated {

namespace {

// Recurses over the variant's index at compile time and stops at its size, so a kind added to
// ElevatedTask joins the list without a change here.
template <std::size_t I = 0>
void collect_kinds(std::vector<std::string_view>& out) {
  if constexpr (I < std::variant_size_v<ElevatedTask>) {
    out.push_back(std::variant_alternative_t<I, ElevatedTask>::kind);
    collect_kinds<I + 1>(out);
  }
}

}  // namespace

std::string_view task_kind(const ElevatedTask& task) {
  return std::visit([](const auto& t) { return std::decay_t<decltype(t)>::kind; }, task);
}

std::vector<std::string_view> all_task_kinds() {
  std::vector<std::string_view> out;
  collect_kinds(out);
  return out;
}

std::string serialize_elevated_request(const ElevatedRequest& request) {
  return wire::encode(request);
}

std::string serialize_elevated_response(const ElevatedResponse& response) {
  return wire::encode(response);
}

Result<ElevatedRequest> deserialize_elevated_request(std::string_view text) {
  return wire::decode_text<ElevatedRequest>(text);
}

Result<ElevatedResponse> deserialize_elevated_response(std::string_view text) {
  return wire::decode_text<ElevatedResponse>(text);
}

Result<std::string> new_elevated_task_path(const platform::Context& ctx) {
  auto temp = ctx.folders->path(platform::KnownFolder::Temp);
  if (!temp) return make_error("the temporary folder is unknown");
  return winpath::join(*temp, std::string(kTaskFilePrefix) + platform::uuid_v4(*ctx.random) +
                                  std::string(kTaskFileSuffix));
}

std::string elevated_result_path(std::string_view task_path) {
  return std::string(task_path) + ".result";
}

// Built on the result path, so both files lie in the same folder: "a.json" gives
// "a.json.result.tmp" beside "a.json.result".
std::string elevated_temp_result_path(std::string_view task_path) {
  return elevated_result_path(task_path) + ".tmp";
}

}  // namespace corvantix::elevated

namespace corvantix::wire {

namespace {

using detail::Kind;

// The fold over the comma operator runs left to right, which gives the keys their declared order.
// No braces are written here, so that the task encoder can put "kind" into the same object first.
template <class T>
void encode_fields(const T& value, Sink& sink) {
  std::apply([&](const auto&... f) { (detail::encode_member(f, value, sink), ...); },
             Record<T>::fields);
}

// Calls the record decoder directly, because going through Codec<T> for these types would lead
// straight back here.
template <class T>
bool decode_object_only(const Json& v, T& out, DecodeError& err) {
  if (detail::kind_of(v) != Kind::object) {
    return detail::fail_type(v, "struct " + std::string(Record<T>::name), err);
  }
  return detail::decode_record_object(v, out, err,
                                      std::make_index_sequence<detail::field_count<T>>{});
}

template <class T>
void encode_object(const T& value, Sink& sink) {
  sink.begin_object();
  encode_fields(value, sink);
  sink.end_object();
}

bool fail_duplicate(std::string_view key, DecodeError& err) {
  err.message = "duplicate field `" + std::string(key) + "`";
  detail::push_key(err, key);
  err.at_key = true;
  return false;
}

// Tries the alternatives in order until one has the tag as its kind. False has two meanings, told
// apart by known: when it is false no kind matched and err is untouched; when it is true the kind
// matched but its fields did not decode, and err says why. The output is assigned only on success.
template <std::size_t I = 0>
bool decode_alternative(std::string_view tag, const Json& fields, elevated::ElevatedTask& out,
                        DecodeError& err, bool& known) {
  if constexpr (I < std::variant_size_v<elevated::ElevatedTask>) {
    using Alt = std::variant_alternative_t<I, elevated::ElevatedTask>;
    if (tag != Alt::kind) return decode_alternative<I + 1>(tag, fields, out, err, known);
    known = true;
    Alt alt{};
    if (!Codec<Alt>::decode(fields, alt, err)) return false;
    out = std::move(alt);
    return true;
  } else {
    known = false;
    return false;
  }
}

}  // namespace

bool Codec<elevated::ElevatedTask>::decode(const Json& v, elevated::ElevatedTask& out,
                                           DecodeError& err) {
  if (detail::kind_of(v) != Kind::object) return detail::fail_type(v, "struct ElevatedTask", err);
  const std::size_t members = detail::object_size(v);
  std::optional<std::size_t> kind_at;
  // Collects every member but "kind". The alternatives refuse unknown keys and do not declare
  // "kind", so passing them the whole object would fail. From
  // {"id":"x","kind":"setTweak","apply":true} it keeps id and apply, with kind_at at 1.
  Json fields = Json::object();
  auto& rest = fields.get_ref<Json::object_t&>();
  for (std::size_t m = 0; m < members; ++m) {
    const std::string& key = detail::member_key(v, m);
    if (key == "kind") {
      if (kind_at) return fail_duplicate(key, err);
      kind_at = m;
      continue;
    }
    // Repeats are caught in this pass, before the kind is looked at, so a doubled key is reported
    // even when "kind" is missing or unknown.
    for (const auto& [seen, value] : rest) {
      if (seen == key) return fail_duplicate(key, err);
    }
    rest.emplace_back(key, detail::member_value(v, m));
  }
  if (!kind_at) return detail::fail_missing_field("kind", err);
  const Json& tag = detail::member_value(v, *kind_at);
  if (detail::kind_of(tag) != Kind::string) {
    detail::fail_type(tag, "a string", err);
    detail::push_key(err, "kind");
    return false;
  }
  bool known = false;
  if (decode_alternative(detail::as_string(tag), fields, out, err, known)) return true;
  // With a known kind err already describes the failing field and must not be overwritten.
  if (!known) {
    const auto kinds = elevated::all_task_kinds();
    detail::fail_unknown_variant(detail::as_string(tag), kinds.data(), kinds.size(), err);
    detail::push_key(err, "kind");
  }
  return false;
}

// A SetTweak with id "x" and apply true becomes {"kind":"setTweak","id":"x","apply":true}: the
// fields lie beside the tag, not in a nested object, which is the shape decode expects.
void Codec<elevated::ElevatedTask>::encode(const elevated::ElevatedTask& v, Sink& sink) {
  std::visit(
      [&](const auto& task) {
        using Alt = std::decay_t<decltype(task)>;
        sink.begin_object();
        sink.key("kind");
        sink.string(Alt::kind);
        encode_fields(task, sink);
        sink.end_object();
      },
      v);
}

bool Codec<elevated::ElevatedRequest>::decode(const Json& v, elevated::ElevatedRequest& out,
                                              DecodeError& err) {
  return decode_object_only(v, out, err);
}
void Codec<elevated::ElevatedRequest>::encode(const elevated::ElevatedRequest& v, Sink& sink) {
  encode_object(v, sink);
}

bool Codec<elevated::ElevatedResult>::decode(const Json& v, elevated::ElevatedResult& out,
                                             DecodeError& err) {
  return decode_object_only(v, out, err);
}
void Codec<elevated::ElevatedResult>::encode(const elevated::ElevatedResult& v, Sink& sink) {
  encode_object(v, sink);
}

bool Codec<elevated::ElevatedResponse>::decode(const Json& v, elevated::ElevatedResponse& out,
                                               DecodeError& err) {
  return decode_object_only(v, out, err);
}
void Codec<elevated::ElevatedResponse>::encode(const elevated::ElevatedResponse& v, Sink& sink) {
  encode_object(v, sink);
}

}  // namespace corvantix::wire
