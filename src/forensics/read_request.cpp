/*
 * Converts the page request between JSON and its records. The deserialize functions and the writer
 * hand over to the generic wire codec, which follows the field declarations in the header; only
 * the scope variant is coded by hand, because its "kind" key decides which other key is allowed.
 * Its decoder first goes through the whole object, setting the other members aside, and then reads
 * them as the chosen alternative.
 */
#include "forensics/read_request.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantix::wire {

namespace {

// The position is the meaning: decode treats index 0 as the path scope and the other as the named
// one, so the order must match its branches.
constexpr std::array<std::string_view, 2> kScopeKinds = {"path", "named"};

// The alternative's own object, from the keys collected beside "kind".
bool decode_alternative(const std::vector<std::pair<std::string, const Json*>>& members,
                        std::string_view own_key, std::string& value, DecodeError& err) {
  bool seen = false;
  for (const auto& [key, member] : members) {
    // A key of the other alternative counts as unknown too: "path" beside kind "named" is refused,
    // since only "id" is accepted there.
    if (key != own_key) {
      detail::fail_unknown_field(key, &own_key, 1, err);
      detail::push_key(err, key);
      err.at_key = true;
      return false;
    }
    if (seen) {
      err.message = "duplicate field `" + key + "`";
      detail::push_key(err, key);
      err.at_key = true;
      return false;
    }
    seen = true;
    // The key is added after the failure, so the error tells which member held the bad value.
    // at_key stays unset here because the fault lies in the value, not in the key.
    if (!detail::decode_string(*member, value, err)) {
      detail::push_key(err, key);
      return false;
    }
  }
  if (!seen) return detail::fail_missing_field(own_key, err);
  return true;
}

}  // namespace

bool Codec<forensics::ScopeRequestPayload>::decode(const Json& v,
                                                   forensics::ScopeRequestPayload& out,
                                                   DecodeError& err) {
  if (!v.is_object())
    return detail::fail_type(v, "internally tagged enum ScopeRequestPayload", err);
  std::optional<std::size_t> kind;
  // Points into v without copying the values, so v must stay unchanged until decode_alternative
  // has run.
  std::vector<std::pair<std::string, const Json*>> rest;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it.key() == "kind") {
      if (kind) {
        err.message = "duplicate field `kind`";
        detail::push_key(err, "kind");
        err.at_key = true;
        return false;
      }
      if (!it->is_string()) {
        detail::fail_type(*it, "variant identifier", err);
        detail::push_key(err, "kind");
        return false;
      }
      const std::string& text = it->get_ref<const std::string&>();
      for (std::size_t k = 0; k < kScopeKinds.size(); ++k) {
        if (text == kScopeKinds[k]) kind = k;
      }
      // A match above would have set kind, so an empty one here means the text is no known
      // variant.
      if (!kind) {
        detail::fail_unknown_variant(text, kScopeKinds.data(), kScopeKinds.size(), err);
        detail::push_key(err, "kind");
        return false;
      }
    } else {
      rest.emplace_back(it.key(), &*it);
    }
  }
  // Checked before the other members, so an object with only an unknown key reports the missing
  // kind and not that key.
  if (!kind) return detail::fail_missing_field("kind", err);
  if (*kind == 0) {
    forensics::PathScope scope;
    if (!decode_alternative(rest, "path", scope.path, err)) return false;
    // Assigned only once the alternative has been read in full; on failure out keeps its earlier
    // value.
    out = std::move(scope);
  } else {
    forensics::NamedScope scope;
    if (!decode_alternative(rest, "id", scope.id, err)) return false;
    out = std::move(scope);
  }
  return true;
}

// Writes "kind" first and then the single key of the alternative held, the same two names that
// decode accepts.
void Codec<forensics::ScopeRequestPayload>::encode(const forensics::ScopeRequestPayload& v,
                                                   Sink& sink) {
  sink.begin_object();
  sink.key("kind");
  if (const auto* path = std::get_if<forensics::PathScope>(&v)) {
    sink.string("path");
    sink.key("path");
    sink.string(path->path);
  } else {
    sink.string("named");
    sink.key("id");
    sink.string(std::get<forensics::NamedScope>(v).id);
  }
  sink.end_object();
}

}  // namespace corvantix::wire

namespace corvantix::forensics {

Result<ForensicReadRequest> deserialize_forensic_read_request(const wire::Json& value) {
  return wire::decode<ForensicReadRequest>(value);
}

Result<ArtifactQueryRequest> deserialize_artifact_query_request(const wire::Json& value) {
  return wire::decode<ArtifactQueryRequest>(value);
}

Result<ReadLimitsRequest> deserialize_read_limits_request(const wire::Json& value) {
  return wire::decode<ReadLimitsRequest>(value);
}

// The outer Result carries a decoding failure, the inner optional the absence of a scope; callers
// have to test both.
Result<std::optional<ScopeRequestPayload>> deserialize_scope_request_payload(
    const wire::Json& value) {
  return wire::decode<std::optional<ScopeRequestPayload>>(value);
}

std::string write_forensic_read_request(const ForensicReadRequest& request) {
  return wire::encode(request);
}

}  // namespace corvantix::forensics
