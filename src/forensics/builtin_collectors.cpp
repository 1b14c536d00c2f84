#include "forensics/builtin_collectors.h"

#include <iterator>

#include "forensics/shell_link_collector.h"

namespace corvantix::forensics {

namespace {

using C = ArtifactCategory;

// Each collector fills its factory here when it lands.
constexpr CollectorSlot kSlots[] = {
    {"lnk-decoder", C::lnk, false, &make_shell_link_collector},
    {"autoruns-inventory", C::persistence, false, nullptr},
    {"usb-history", C::usb_device, false, nullptr},
    {"ads-scanner", C::ads, false, nullptr},
    {"browser-forensics", C::browser, false, nullptr},
    {"executed-programs", C::execution, true, nullptr},
    {"credential-stores", C::credentials, false, nullptr},
    {"media-players", C::filesystem, false, nullptr},
    {"pii-scanner", C::filesystem, false, nullptr},
    {"activity-timeline", C::filesystem, false, nullptr},
};

}  // namespace

std::span<const CollectorSlot> builtin_collector_slots() { return kSlots; }

void register_collectors(ArtifactRegistry& registry, std::span<const CollectorSlot> slots) {
  for (const CollectorSlot& slot : slots) {
    if (slot.make == nullptr) continue;
    (void)registry.register_collector(slot.make());
  }
}

void register_forensic_collectors() {
  register_collectors(artifact_registry(), builtin_collector_slots());
}

}  // namespace corvantix::forensics
