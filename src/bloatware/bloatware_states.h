#pragma once
// The listed state of the catalogue: every row with whether it is present now. Store
// packages come from the current user's appx listing through PowerShell, makers'
// programs from the installed programs' names; both are read afresh on every call.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "apps/installed_app.h"
#include "bloatware/catalogue.h"
#include "wire/record.h"

namespace corvantix::bloatware {

struct BloatwareEntry {
  std::string id;
  std::string display_name;
  std::string category;
  std::string kind;
  std::string identifier;
  std::string aggressiveness;
  bool installed = false;
  std::uint64_t size_bytes = 0;  // no size is measured
  std::string description;
  bool operator==(const BloatwareEntry&) const = default;
};

// Where the states come from; tests hand in recorded answers.
struct StateSources {
  std::function<std::string(std::string_view script)> powershell;  // run_powershell
  std::function<std::vector<apps::InstalledApp>()> installed_programs;
};

// The appx listing script: current user only, family names one a line.
std::string_view appx_listing_script();

// The family names in the listing's output: lines split at line feeds, a carriage return
// before one dropped, each trimmed, blanks dropped.
std::vector<std::string> parse_family_names(std::string_view output);

// Whether a row is present: appx by a family name of the same length equal ignoring
// ASCII case, winget by an installed name containing the fragment, both lower-cased
// (Unicode); any other kind never.
bool is_installed(const BloatwareDef& row, const std::vector<std::string>& family_names,
                  const std::vector<std::string>& lowered_program_names);

// Every row in catalogue order.
std::vector<BloatwareEntry> list_bloatware_states(const StateSources& sources);

}  // namespace corvantix::bloatware

namespace corvantix::wire {

template <>
struct Record<bloatware::BloatwareEntry> {
  using E = bloatware::BloatwareEntry;
  static constexpr std::string_view name = "BloatwareEntry";
  static constexpr auto fields = std::make_tuple(
      field("id", &E::id), field("displayName", &E::display_name), field("category", &E::category),
      field("kind", &E::kind), field("identifier", &E::identifier),
      field("aggressiveness", &E::aggressiveness), field("installed", &E::installed),
      field("sizeBytes", &E::size_bytes), field("description", &E::description));
};

}  // namespace corvantix::wire
