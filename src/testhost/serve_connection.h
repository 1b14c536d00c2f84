#pragma once
// One connection of the test host from its first byte to its end: reads one request,
// answers it, and when that was the WebSocket upgrade carries the page's bridge until
// either side closes.
#include <cstddef>
#include <string>

#include "testhost/connection.h"
#include "testhost/host_services.h"

namespace corvantix::testhost {

// The longest page message taken (module manifests are the largest arguments).
inline constexpr std::size_t kMaxBridgeMessage = 16 * 1024 * 1024;

void serve_connection(Connection& connection, const HostServices& services);

// The bridge over an open WebSocket: every text message is one page request for a
// dispatcher of its own (one outbound queue per page, so replies and events reach the
// page in the order they were pushed); `early` holds bytes read past the handshake.
void run_bridge_session(Connection& connection, std::string early, const HostServices& services);

}  // namespace corvantix::testhost
