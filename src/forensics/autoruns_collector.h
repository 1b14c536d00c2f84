#pragma once
// The autoruns inventory "autoruns-inventory": every string value of eight fixed
// autorun keys (Run and RunOnce of the user and the machine, the policy Run key, the
// legacy Load and Run values, Winlogon, Image File Execution Options), one
// "autorun-entry" record each with the program and arguments split out and a risk of
// low, medium or high by fixed markers. The machine-wide keys are read only in an
// elevated process. Records carry no time. It only reads.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/command_line.h"
#include "forensics/collector.h"
#include "forensics/collector_support.h"

namespace corvantix::forensics {

inline constexpr std::string_view kAutorunsCollectorId = "autoruns-inventory";

enum class AutorunKind : std::uint8_t { run, run_once, load, winlogon, ifeo };

struct AutorunLocation {
  std::string_view name;
  platform::RegistryHive hive;
  std::string_view sub_key;
  AutorunKind kind;
  bool elevated_only;
};

// "run", "run-once", "load", "winlogon", "ifeo".
std::string_view autorun_kind_text(AutorunKind kind);

// "low", "medium" or "high" for the parts of a command.
std::string_view autorun_risk(const std::optional<CommandParts>& parts);

// The eight locations in the order they are read.
std::span<const AutorunLocation> autorun_locations();

// Never fails: a key that exists but cannot be read is a warning.
ReadStats collect_autoruns(const platform::Registry& registry, const CollectContext& context,
                           RecordSink& sink);

// `registry` null: the system's registry.
std::shared_ptr<const ArtifactCollector> make_autoruns_collector(RegistryHandle registry = {});

}  // namespace corvantix::forensics
