#pragma once
// Which processes listen on network ports and which hold connections to other machines,
// as the Get-NetTCPConnection / Get-NetUDPEndpoint scripts print them. Read-only; every
// failure is an empty list or a record of defaults, never an error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::network {

struct ListeningEndpoint {
  std::uint32_t pid = 0;
  std::string process;  // empty when no running process has the id
  std::string local_address;
  std::uint16_t local_port = 0;
  std::string protocol = "TCP";  // "TCP" or "UDP"
  bool operator==(const ListeningEndpoint&) const = default;
};

struct EgressConnection {
  std::uint32_t pid = 0;
  std::string process;
  std::string remote_address;
  std::uint16_t remote_port = 0;
  std::string state;
  std::uint16_t local_port = 0;
  bool operator==(const EgressConnection&) const = default;
};

// The scripts' output, trimmed: one JSON value, an array standing for its elements and
// anything else for itself. Each element gives one record in order: integers from
// non-negative JSON integers truncated to the field's width (else 0), texts from
// strings (else empty), protocol from a string (else "TCP"); a non-object element is a
// record of defaults, an object repeating a known key is refused and left out. Text
// that is not JSON gives no records.
std::vector<ListeningEndpoint> parse_listening_endpoints(std::string_view text);
// As above, then without the connections to this machine or to nowhere: a remote address
// beginning "127.", "0." or "169.254.", or exactly "::" or "::1".
std::vector<EgressConnection> parse_egress_connections(std::string_view text);

// Whether a connection with this remote address stays in the egress list.
bool is_egress_address(std::string_view remote_address);

// Run the scripts through PowerShell; empty when PowerShell cannot be started.
std::vector<ListeningEndpoint> list_listening_endpoints(const platform::Context& ctx);
std::vector<EgressConnection> list_egress_connections(const platform::Context& ctx);

}  // namespace corvantix::network

namespace corvantix::wire {

template <>
struct Record<network::ListeningEndpoint> {
  static constexpr std::string_view name = "ListeningEndpoint";
  static constexpr auto fields =
      std::make_tuple(field("pid", &network::ListeningEndpoint::pid),
                      field("process", &network::ListeningEndpoint::process),
                      field("localAddress", &network::ListeningEndpoint::local_address),
                      field("localPort", &network::ListeningEndpoint::local_port),
                      field("protocol", &network::ListeningEndpoint::protocol));
};

template <>
struct Record<network::EgressConnection> {
  static constexpr std::string_view name = "EgressConnection";
  static constexpr auto fields =
      std::make_tuple(field("pid", &network::EgressConnection::pid),
                      field("process", &network::EgressConnection::process),
                      field("remoteAddress", &network::EgressConnection::remote_address),
                      field("remotePort", &network::EgressConnection::remote_port),
                      field("state", &network::EgressConnection::state),
                      field("localPort", &network::EgressConnection::local_port));
};

}  // namespace corvantix::wire
