/*
 * Fills the slots from left to right in one copy of the script, so the list must follow their
 * order in the text.
 */
#include "common/script_slots.h"

namespace corvantix {

std::string fill_script_slots(
    std::string_view script,
    std::initializer_list<std::pair<std::string_view, std::string_view>> slots) {
  std::string out(script);
  std::size_t from = 0;
  for (const auto& [slot, value] : slots) {
    const std::size_t at = out.find(slot, from);
    // A slot that is not found leaves `from` unchanged, so the next one is searched from the same
    // place.
    if (at == std::string::npos) continue;
    out.replace(at, slot.size(), value);
    from = at + value.size();
  }
  return out;
}

}  // namespace corvantix
