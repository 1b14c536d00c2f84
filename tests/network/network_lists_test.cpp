// Reading what the network scripts print: one object or an array, lenient fields with
// their defaults, the order kept, and the egress list without connections to this
// machine or to link-local addresses.
#include "network/network_lists.h"

#include <gtest/gtest.h>

namespace corvantix::network {
namespace {

// Every row goes through parse_listening_endpoints alone and is compared as a whole vector, so an
// extra record, a lost one or a changed order fails just as a wrong field does.
TEST(ParseListeningEndpoints, TakesEachFieldLenientlyAndKeepsTheOrder) {
  struct Case {
    const char* rule;
    std::string text;
    std::vector<ListeningEndpoint> expected;
  };
  // Numbers too wide for their field keep their low bits: port 65616 is 65536 + 80 and reads as
  // 80, and pid 4294967301 is 4294967296 + 5 and reads as 5. A negative, fractional or exponent
  // number gives 0 instead. An ill-typed value costs just its own field, while a repeated known
  // key costs the whole record. Text that is not JSON gives an empty list, not an error.
  const Case cases[] = {
      {"one socket is one object",
       R"({"pid":4,"process":"System","localAddress":"0.0.0.0","localPort":445,"protocol":"TCP"})",
       {{4, "System", "0.0.0.0", 445, "TCP"}}},
      {"an array keeps the printed order, TCP before UDP",
       R"([{"pid":900,"process":"svchost","localAddress":"::","localPort":135,"protocol":"TCP"},)"
       R"({"pid":7,"process":"","localAddress":"0.0.0.0","localPort":5353,"protocol":"UDP"}])",
       {{900, "svchost", "::", 135, "TCP"}, {7, "", "0.0.0.0", 5353, "UDP"}}},
      {"white space around the text is trimmed",
       "\r\n  {\"pid\":1,\"localPort\":80}\r\n\u00a0",
       {{1, "", "", 80, "TCP"}}},
      {"a negative pid is 0", R"([{"pid":-5,"localPort":1}])", {{0, "", "", 1, "TCP"}}},
      {"a fractional pid is 0", R"([{"pid":12.5,"localPort":1}])", {{0, "", "", 1, "TCP"}}},
      {"an exponent is not an integer", R"([{"pid":1e3}])", {{0, "", "", 0, "TCP"}}},
      {"a port wider than 16 bits is truncated to its width",
       R"([{"localPort":65616}])",
       {{0, "", "", 80, "TCP"}}},
      {"a pid wider than 32 bits is truncated to its width",
       R"([{"pid":4294967301}])",
       {{5, "", "", 0, "TCP"}}},
      {"missing keys take their defaults, protocol TCP", R"([{}])", {{0, "", "", 0, "TCP"}}},
      {"ill-typed values take their defaults",
       R"([{"pid":"12","process":3,"localAddress":null,"localPort":true,"protocol":17}])",
       {{0, "", "", 0, "TCP"}}},
      {"an element that is not an object is all defaults",
       R"([7,{"pid":2}])",
       {{0, "", "", 0, "TCP"}, {2, "", "", 0, "TCP"}}},
      {"a lone value that is not an object is one record of defaults",
       "\"text\"",
       {{0, "", "", 0, "TCP"}}},
      {"unknown keys are skipped, repeated or not",
       R"([{"pid":3,"x":1,"x":2}])",
       {{3, "", "", 0, "TCP"}}},
      {"a repeated known key refuses its record only",
       R"([{"pid":3,"pid":4},{"pid":5}])",
       {{5, "", "", 0, "TCP"}}},
      {"nothing printed", "", {}},
      {"only white space", " \r\n\t", {}},
      {"an empty array", "[]", {}},
      {"an error text is not JSON", "Get-NetTCPConnection : Access is denied.", {}},
      {"a cut-off array is not JSON", R"([{"pid":1},)", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_listening_endpoints(c.text), c.expected) << c.rule;
  }
}

// The filter is checked on one long array, so a dropped record must also leave its neighbours
// untouched.
TEST(ParseEgressConnections, DropsLoopbackUnspecifiedAndLinkLocalRemotesOnly) {
  struct Case {
    const char* address;
    bool kept;
  };
  const Case cases[] = {
      {"127.0.0.1", false},
      {"127.45.0.9", false},
      {"::1", false},
      {"::", false},
      {"0.0.0.0", false},
      {"169.254.10.20", false},
      {"10.0.0.5", true},
      {"", true},
      {"::ffff:127.0.0.1", true},
      {"fe80::1", true},
      {"1.27.0.1", true},
      {"169.25.0.1", true},
      {"::1%1", true},
      {"20.190.160.1", true},
  };
  std::string text = "[";
  std::vector<EgressConnection> expected;
  std::uint32_t pid = 1;
  for (const Case& c : cases) {
    // The comma goes before each element but the first, because a trailing one would make the
    // whole text invalid JSON and the list empty.
    if (pid > 1) text += ",";
    text += R"({"pid":)" + std::to_string(pid) + R"(,"process":"p","remoteAddress":")" + c.address +
            R"(","remotePort":443,"state":"Established","localPort":50000})";
    if (c.kept) expected.push_back({pid, "p", c.address, 443, "Established", 50000});
    ++pid;
  }
  text += "]";
  EXPECT_EQ(parse_egress_connections(text), expected);
}

TEST(ParseEgressConnections, ReadsALoneObjectAndDefaultsLikeTheListeningList) {
  // An object without an array around it is read as a list of one.
  EXPECT_EQ(
      parse_egress_connections(R"({"pid":3120,"process":"chrome","remoteAddress":"142.250.74.14",)"
                               R"("remotePort":443,"state":"Established","localPort":51234})"),
      (std::vector<EgressConnection>{
          {3120, "chrome", "142.250.74.14", 443, "Established", 51234}}));
  // Without an address a record is kept: it is not known to stay on this machine.
  EXPECT_EQ(parse_egress_connections(R"([1,{"pid":-1,"remotePort":70000}])"),
            (std::vector<EgressConnection>{{0, "", "", 0, "", 0}, {0, "", "", 4464, "", 0}}));
  EXPECT_EQ(parse_egress_connections("not json"), std::vector<EgressConnection>{});
}

}  // namespace
}  // namespace corvantix::network
