#pragma once
// One row of a probe's table: what the script printed (none: nothing) and what the card
// shows. A detail left empty is not compared.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "health/health_metric.h"

namespace corvantix::health {

struct ProbeCase {
  const char* rule;
  std::optional<std::string> output;
  std::string status;
  std::string value;
  std::string detail = {};
  std::optional<std::uint8_t> progress = std::nullopt;
  std::optional<bool> applicable = std::nullopt;
};

template <class Read>
void expect_probe_cases(std::string_view id, Read read, std::initializer_list<ProbeCase> cases) {
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.rule);
    const HealthMetric m = c.output ? read(std::string_view(*c.output)) : read(std::nullopt);
    EXPECT_EQ(m.id, id);
    EXPECT_EQ(m.status, c.status);
    EXPECT_EQ(m.value, c.value);
    if (!c.detail.empty()) {
      EXPECT_EQ(m.detail, c.detail);
    }
    EXPECT_EQ(m.progress, c.progress);
    EXPECT_EQ(m.applicable, c.applicable);
  }
}

}  // namespace corvantix::health
