// The network lists' scripts run by real PowerShell over stub cmdlets: none, one (which
// ConvertTo-Json writes as a bare object) and several connections, read by the
// product's own readers.
#include <gtest/gtest.h>

#include "network/network_lists.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix::network {
namespace {

// Builds one PowerShell object literal per row, numbered from i so that rows can be told apart:
// count 2 gives processes 100 and 101, local ports 8000 and 8001, and remote addresses ending in
// .1 and .2. A count of 0 gives an empty string, so the stub block around it puts out nothing.
std::string connections(int count, std::string_view state) {
  std::string rows;
  for (int i = 0; i < count; ++i) {
    rows += "[pscustomobject]@{ OwningProcess = " + std::to_string(100 + i) +
            "; LocalAddress = '0.0.0.0'; LocalPort = " + std::to_string(8000 + i) +
            "; RemoteAddress = '93.184.216." + std::to_string(i + 1) +
            "'; RemotePort = 443; State = '" + std::string(state) + "' }\n";
  }
  return rows;
}

TEST(PwshNetworkScripts, NoneOneAndManyConnectionsAreRead) {
  testing::TempRoot root;
  for (int count : {0, 1, 2}) {
    SCOPED_TRACE(count);
    // The stub is built anew for each count, so the recorded calls checked below belong to one
    // round. Its Get-NetTCPConnection answers listening rows for the State Listen and established
    // rows for any other. Get-Process knows process 100 alone, and the UDP stub is empty, so the
    // listening list holds TCP rows only.
    testing::RealPowerShell pwsh{
        root,
        "New-Stub 'Get-Process' { [pscustomobject]@{ Id = 100; ProcessName = 'svchost' } }\n"
        "New-Stub 'Get-NetTCPConnection' {\n"
        "  if ((Get-StubArgument $args 'State') -eq 'Listen') {\n" +
            connections(count, "Listen") + "  } else {\n" + connections(count, "Established") +
            "  } }\n"
            "New-Stub 'Get-NetUDPEndpoint' { }\n"};
    if (!pwsh.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";

    const std::vector<ListeningEndpoint> listening = list_listening_endpoints(root.ctx());
    const std::vector<EgressConnection> egress = list_egress_connections(root.ctx());

    // The sizes are asserted, not just expected, because the elements are indexed next.
    ASSERT_EQ(listening.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(egress.size(), static_cast<std::size_t>(count));
    if (count > 0) {
      EXPECT_EQ(listening[0], (ListeningEndpoint{100, "svchost", "0.0.0.0", 8000, "TCP"}));
      // The last field is the local port, 8000 for the first row, after the remote address and
      // port.
      EXPECT_EQ(egress[0],
                (EgressConnection{100, "svchost", "93.184.216.1", 443, "Established", 8000}));
    }
    if (count > 1) {
      // Process 101 has no entry in the Get-Process stub: the row must stay in the list with an
      // empty name.
      EXPECT_EQ(listening[1], (ListeningEndpoint{101, "", "0.0.0.0", 8001, "TCP"}));
    }
    // Two calls in total for the two lists read above.
    EXPECT_EQ(pwsh.calls_of("Get-NetTCPConnection").size(), 2u);
    EXPECT_EQ(pwsh.errors(), "");
  }
}

// Windows PowerShell writes redirected output in the console's OEM code page (437 on an
// English system) unless the script sets another.
TEST(PwshNetworkScripts, AProcessNameBeyondAsciiArrivesWhole) {
  testing::TempRoot root;
  testing::RealPowerShell pwsh{
      root,
      "[Console]::OutputEncoding = [System.Text.Encoding]::GetEncoding(437)\n"
      "New-Stub 'Get-Process' { [pscustomobject]@{ Id = 100; ProcessName = "
      "'Gr\u00f6\u00dfe-\u4e2d' } }\n"
      "New-Stub 'Get-NetTCPConnection' {\n" +
          connections(1, "Listen") +
          "}\n"
          "New-Stub 'Get-NetUDPEndpoint' { }\n"};
  if (!pwsh.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";

  const std::vector<ListeningEndpoint> listening = list_listening_endpoints(root.ctx());
  const std::vector<EgressConnection> egress = list_egress_connections(root.ctx());

  ASSERT_EQ(listening.size(), 1u);
  ASSERT_EQ(egress.size(), 1u);
  EXPECT_EQ(listening[0].process, "Gr\u00f6\u00dfe-\u4e2d");
  EXPECT_EQ(egress[0].process, "Gr\u00f6\u00dfe-\u4e2d");
  EXPECT_EQ(pwsh.errors(), "");
}

}  // namespace
}  // namespace corvantix::network
