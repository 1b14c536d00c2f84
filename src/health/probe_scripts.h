#pragma once
// The eleven probe scripts carried inside the executable, generated at build time from
// src/health/scripts/<id>.ps1 (cmake/health_scripts.cmake).
#include <span>
#include <string_view>

namespace corvantix::health {

struct ProbeScript {
  std::string_view id;  // the probe's id, the file's name without ".ps1"
  std::string_view text;
};

// In byte order of the ids.
std::span<const ProbeScript> probe_scripts();

// The text of the probe `id`; empty for an unknown id.
inline std::string_view probe_script(std::string_view id) {
  for (const ProbeScript& script : probe_scripts()) {
    if (script.id == id) return script.text;
  }
  return {};
}

}  // namespace corvantix::health
