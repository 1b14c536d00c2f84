#include "forensics/builtin_collectors.h"

#include <iterator>

#include "forensics/ads_collector.h"
#include "forensics/autoruns_collector.h"
#include "forensics/browser_collector.h"
#include "forensics/credential_collector.h"
#include "forensics/media_collector.h"
#include "forensics/pii_collector.h"
#include "forensics/prefetch_collector.h"
#include "forensics/shell_link_collector.h"
#include "forensics/timeline_collector.h"
#include "forensics/usb_collector.h"

namespace corvantix::forensics {

namespace {

using C = ArtifactCategory;

std::shared_ptr<const ArtifactCollector> make_autoruns() { return make_autoruns_collector(); }
std::shared_ptr<const ArtifactCollector> make_usb() { return make_usb_collector(); }
std::shared_ptr<const ArtifactCollector> make_media() { return make_media_collector(); }
std::shared_ptr<const ArtifactCollector> make_timeline() { return make_timeline_collector(); }

// Each collector fills its factory here when it lands.
constexpr CollectorSlot kSlots[] = {
    {"lnk-decoder", C::lnk, false, &make_shell_link_collector},
    {"autoruns-inventory", C::persistence, false, &make_autoruns},
    {"usb-history", C::usb_device, false, &make_usb},
    {"ads-scanner", C::ads, false, &make_ads_collector},
    {"browser-forensics", C::browser, false, &make_browser_collector},
    {"executed-programs", C::execution, true, &make_prefetch_collector},
    {"credential-stores", C::credentials, false, &make_credential_collector},
    {"media-players", C::filesystem, false, &make_media},
    {"pii-scanner", C::filesystem, false, &make_pii_collector},
    {"activity-timeline", C::filesystem, false, &make_timeline},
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
