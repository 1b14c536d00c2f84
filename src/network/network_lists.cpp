/*
 * Turns the JSON printed by two PowerShell scripts into typed records. Each record type has a
 * static table that pairs a JSON key with a closure storing its value, and one generic reader
 * walks the parsed elements against that table. The list functions run a script and hand its text
 * to the matching parse function; for egress, addresses that do not count as remote are then
 * dropped.
 */
#include "network/network_lists.h"

#include <functional>
#include <optional>
#include <utility>

#include "common/powershell_runner.h"
#include "core/text.h"
#include "network/network_scripts.h"
#include "wire/json.h"

namespace corvantix::network {

namespace {

// A member the scripts print: its key and how its value lands in the record.
template <typename R>
struct Member {
  std::string_view key;
  std::function<void(R&, const wire::Json&)> take;
};

template <typename R, typename Int>
Member<R> integer(std::string_view key, Int R::*field) {
  // The closure holds the member pointer by value, so it stays usable for as long as the static
  // table keeps it.
  return {key, [field](R& record, const wire::Json& value) {
            // The reader keeps non-negative integers as unsigned numbers; negative ones,
            // fractions and exponents are other kinds and stay 0.
            if (value.is_number_unsigned()) {
              // The cast wraps to the field's width: 65616 read into a 16-bit port becomes 80.
              record.*field = static_cast<Int>(value.get<std::uint64_t>());
            }
          }};
}

template <typename R>
Member<R> text(std::string_view key, std::string R::*field) {
  return {key, [field](R& record, const wire::Json& value) {
            if (value.is_string()) record.*field = value.get<std::string>();
          }};
}

// One record from one element, or none when the object repeats one of the members.
template <typename R>
std::optional<R> read_record(const wire::Json& element, const std::vector<Member<R>>& members) {
  R record;
  // This returns a filled optional holding defaults, unlike the nullopt below, so read_records
  // still appends it.
  if (!element.is_object()) return record;
  // One flag per table entry, so only known keys are checked; an unknown key may repeat without
  // effect.
  std::vector<bool> seen(members.size(), false);
  for (const auto& [key, value] : element.items()) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i].key != key) continue;
      if (seen[i]) return std::nullopt;
      seen[i] = true;
      members[i].take(record, value);
    }
  }
  return record;
}

template <typename R>
std::vector<R> read_records(std::string_view output, const std::vector<Member<R>>& members) {
  std::vector<R> out;
  const std::string trimmed = trim_unicode(output);
  if (trimmed.empty()) return out;
  // Repeats are kept so that a repeated member refuses its own record only.
  auto value = wire::parse_json(trimmed, wire::RepeatedKeys::keep);
  if (!value) return out;
  auto take = [&](const wire::Json& element) {
    if (auto record = read_record(element, members)) out.push_back(std::move(*record));
  };
  if (value->is_array()) {
    for (const wire::Json& element : *value) take(element);
  } else {
    // A top-level value that is not an array counts as a single element: {"pid":4} gives one
    // record with pid 4.
    take(*value);
  }
  return out;
}

const std::vector<Member<ListeningEndpoint>>& listening_members() {
  using L = ListeningEndpoint;
  // Built on the first call and shared afterwards. The keys must match what the script prints,
  // because an unmatched key is skipped silently and its field keeps the default.
  static const std::vector<Member<L>> members = {
      integer("pid", &L::pid), text("process", &L::process),
      text("localAddress", &L::local_address), integer("localPort", &L::local_port),
      text("protocol", &L::protocol)};
  return members;
}

const std::vector<Member<EgressConnection>>& egress_members() {
  using E = EgressConnection;
  static const std::vector<Member<E>> members = {integer("pid", &E::pid),
                                                 text("process", &E::process),
                                                 text("remoteAddress", &E::remote_address),
                                                 integer("remotePort", &E::remote_port),
                                                 text("state", &E::state),
                                                 integer("localPort", &E::local_port)};
  return members;
}

}  // namespace

std::vector<ListeningEndpoint> parse_listening_endpoints(std::string_view text) {
  return read_records(text, listening_members());
}

bool is_egress_address(std::string_view remote_address) {
  for (std::string_view prefix : {"127.", "0.", "169.254."}) {
    if (remote_address.starts_with(prefix)) return false;
  }
  return remote_address != "::" && remote_address != "::1";
}

std::vector<EgressConnection> parse_egress_connections(std::string_view text) {
  std::vector<EgressConnection> out = read_records(text, egress_members());
  // A record whose remote address was absent or not a string has an empty one here, which matches
  // no rejected form and is kept.
  std::erase_if(out,
                [](const EgressConnection& c) { return !is_egress_address(c.remote_address); });
  return out;
}

std::vector<ListeningEndpoint> list_listening_endpoints(const platform::Context& ctx) {
  return parse_listening_endpoints(run_powershell(ctx, network_listening_script()));
}

std::vector<EgressConnection> list_egress_connections(const platform::Context& ctx) {
  return parse_egress_connections(run_powershell(ctx, network_egress_script()));
}

}  // namespace corvantix::network
