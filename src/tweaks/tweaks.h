#pragma once
// Listing and changing the tweaks of the catalogue. A tweak's state lives only in the
// registry and is read afresh on every listing. Machine-wide (HKLM) tweaks need
// administrator rights: a process that is not elevated hands the change to the elevated
// worker as one setTweak task, which runs apply_tweak there.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "elevated/client.h"
#include "elevated/task_handlers.h"
#include "tweaks/registry_dword.h"
#include "tweaks/tweak_catalogue.h"
#include "wire/record.h"

namespace corvantix::tweaks {

struct TweakState {
  std::string id;
  std::string label;
  std::string description;
  std::string category;
  bool tweaked = false;
  std::string impact;
  bool requires_admin = false;
  bool operator==(const TweakState&) const = default;
};

struct TweakResult {
  std::string id;
  bool ok = false;
  bool tweaked = false;  // as read back after the change
  std::string message;
  bool operator==(const TweakResult&) const = default;
};

// Whether the registry holds the row applied: its key exists for the key-based row,
// else its value reads as exactly the tweaked value.
bool tweak_is_applied(const platform::Registry& registry, const TweakDef& row);

// Every row in catalogue order.
std::vector<TweakState> list_tweak_states(const platform::Registry& registry);

// Applies or reverts one tweak in this process: "ok" with true, "Registry write failed"
// with false, or "Unknown tweak id '<id>'".
elevated::ElevatedResult apply_tweak(const RegistryPorts& ports, std::string_view id, bool apply);

// The whole change: an HKLM row through `run_elevated` unless `elevated`, every other in
// this process; the state read back unless the elevated run itself failed.
TweakResult set_tweak(const RegistryPorts& ports, std::string_view id, bool apply, bool elevated,
                      const elevated::ElevatedTaskRunner& run_elevated);

// The worker's run of setTweak tasks over the system's registry ports.
void register_set_tweak_handler(elevated::TaskHandlers& handlers);

}  // namespace corvantix::tweaks

namespace corvantix::wire {

template <>
struct Record<tweaks::TweakState> {
  static constexpr std::string_view name = "TweakState";
  static constexpr auto fields = std::make_tuple(
      field("id", &tweaks::TweakState::id), field("label", &tweaks::TweakState::label),
      field("description", &tweaks::TweakState::description),
      field("category", &tweaks::TweakState::category),
      field("tweaked", &tweaks::TweakState::tweaked), field("impact", &tweaks::TweakState::impact),
      field("requiresAdmin", &tweaks::TweakState::requires_admin));
};

template <>
struct Record<tweaks::TweakResult> {
  static constexpr std::string_view name = "TweakResult";
  static constexpr auto fields =
      std::make_tuple(field("id", &tweaks::TweakResult::id), field("ok", &tweaks::TweakResult::ok),
                      field("tweaked", &tweaks::TweakResult::tweaked),
                      field("message", &tweaks::TweakResult::message));
};

}  // namespace corvantix::wire
