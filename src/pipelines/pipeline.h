#pragma once
// A pipeline: a named, ordered list of cleaning-module steps with a schedule. Plain
// values, copied freely. The JSON forms live in pipeline_wire.h.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "modules/manifest.h"
#include "wire/time_text.h"

namespace corvantix::pipelines {

// A UTC instant with nanosecond resolution. Its own type only so that pipeline files
// name what they expect of a date-time when one is wrong; it converts both ways.
struct UtcTime : wire::TimePoint {
  UtcTime() = default;
  UtcTime(wire::TimePoint t) : wire::TimePoint(t) {}  // NOLINT: implicit on purpose
};

// When a pipeline runs on its own. The values are carried unchecked: hours, minutes,
// days and cron texts are checked (or reduced) only when a task is created.
struct PipelineSchedule {
  struct Off {
    bool operator==(const Off&) const = default;
  };
  struct Daily {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    bool operator==(const Daily&) const = default;
  };
  struct Weekly {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::vector<std::uint8_t> days_of_week;  // 0 = Sunday .. 6 = Saturday
    bool operator==(const Weekly&) const = default;
  };
  struct Monthly {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t day_of_month = 0;
    bool operator==(const Monthly&) const = default;
  };
  struct Cron {
    std::string expression;
    bool operator==(const Cron&) const = default;
  };

  std::variant<Off, Daily, Weekly, Monthly, Cron> value;

  bool is_off() const { return std::holds_alternative<Off>(value); }
  bool operator==(const PipelineSchedule&) const = default;
};

struct PipelineStep {
  std::string module_id;
  CleanLevel clean = CleanLevel::off;
  std::optional<std::string> action_id;
  bool stop_on_error = false;
  bool operator==(const PipelineStep&) const = default;
};

// U+1F9EA (test tube), the icon of a pipeline that names none.
inline constexpr const char* kDefaultPipelineIcon = "\xF0\x9F\xA7\xAA";

struct Pipeline {
  std::string id;
  std::string name;
  std::string description;
  std::string icon = kDefaultPipelineIcon;
  std::vector<PipelineStep> steps;
  bool builtin = false;
  PipelineSchedule schedule;
  UtcTime created_at;
  UtcTime updated_at;
  bool operator==(const Pipeline&) const = default;
};

}  // namespace corvantix::pipelines
