#pragma once
// Listing and changing the privacy toggles of the catalogue. A toggle's state lives only
// in the registry and is read afresh on every listing. Machine-wide (HKLM) toggles need
// administrator rights: a process that is not elevated hands the change to the elevated
// worker as one setPrivacyToggle task, which runs apply_privacy_toggle there.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "elevated/client.h"
#include "elevated/task_handlers.h"
#include "privacy/privacy_catalogue.h"
#include "tweaks/registry_dword.h"
#include "wire/record.h"

namespace corvantix::privacy {

struct PrivacyToggleState {
  std::string id;
  std::string label;
  std::string description;
  std::string category;
  bool hardened = false;
  bool default_state = false;  // always false
  std::string impact;
  bool operator==(const PrivacyToggleState&) const = default;
};

struct PrivacyToggleResult {
  std::string id;
  bool ok = false;
  bool hardened = false;  // as read back after the change
  std::string message;
  bool operator==(const PrivacyToggleResult&) const = default;
};

// Whether the value reads as exactly the hardened value; an absent value is hardened
// only for a row whose hardened and default values are both negative (none is).
bool toggle_is_hardened(const platform::Registry& registry, const PrivacyToggleDef& row);

// Every row in catalogue order.
std::vector<PrivacyToggleState> read_privacy_toggle_states(const platform::Registry& registry);

// Hardens or relaxes one toggle in this process: "ok" with true, "Registry write failed"
// with false, or "Unknown privacy id '<id>'". A relax to a deleted value deletes at once,
// so it fails when the value is already absent.
elevated::ElevatedResult apply_privacy_toggle(const tweaks::RegistryPorts& ports,
                                              std::string_view id, bool harden);

// The whole change: an HKLM row through `run_elevated` unless `elevated`, every other in
// this process; the state read back unless the elevated run itself failed. Writes no
// audit line (the command does).
PrivacyToggleResult set_privacy_toggle(const tweaks::RegistryPorts& ports, std::string_view id,
                                       bool harden, bool elevated,
                                       const elevated::ElevatedTaskRunner& run_elevated);

// The worker's run of setPrivacyToggle tasks over the system's registry ports.
void register_set_privacy_toggle_handler(elevated::TaskHandlers& handlers);

}  // namespace corvantix::privacy

namespace corvantix::wire {

template <>
struct Record<privacy::PrivacyToggleState> {
  using S = privacy::PrivacyToggleState;
  static constexpr std::string_view name = "PrivacyToggleState";
  static constexpr auto fields = std::make_tuple(
      field("id", &S::id), field("label", &S::label), field("description", &S::description),
      field("category", &S::category), field("hardened", &S::hardened),
      field("defaultState", &S::default_state), field("impact", &S::impact));
};

template <>
struct Record<privacy::PrivacyToggleResult> {
  using R = privacy::PrivacyToggleResult;
  static constexpr std::string_view name = "PrivacyToggleResult";
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("ok", &R::ok), field("hardened", &R::hardened),
                      field("message", &R::message));
};

}  // namespace corvantix::wire
