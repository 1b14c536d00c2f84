// What the network scripts print, read by both parsers. Every record they give encodes
// to JSON that reads back as the same record, and no egress record names this machine.
#include "network/network_lists.h"

#include <string>

#include "fuzz_input.h"
#include "wire/json.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  for (const network::ListeningEndpoint& e : network::parse_listening_endpoints(text)) {
    const std::string json = wire::encode(e);
    auto back = wire::decode_text<network::ListeningEndpoint>(json);
    if (!back || !(*back == e)) fuzzing::fail("an endpoint that does not read back", json);
  }
  for (const network::EgressConnection& c : network::parse_egress_connections(text)) {
    if (!network::is_egress_address(c.remote_address)) {
      fuzzing::fail("a local remote address kept", c.remote_address);
    }
    const std::string json = wire::encode(c);
    auto back = wire::decode_text<network::EgressConnection>(json);
    if (!back || !(*back == c)) fuzzing::fail("a connection that does not read back", json);
  }
  return 0;
}
