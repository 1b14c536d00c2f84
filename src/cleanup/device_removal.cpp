#include "cleanup/device_removal.h"

#include "cleanup/audit_log.h"
#include "core/text.h"
#include "shell/elevation.h"

namespace corvantix::cleanup {

std::optional<std::string> instance_id_problem(std::string_view trimmed) {
  if (trimmed.empty() || trimmed.size() > 256) return "Invalid instance id length";
  if (trimmed.front() == '/' || trimmed.front() == '-') {
    return "Instance id must not start with a switch character";
  }
  for (char c : trimmed) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == '"') return "Invalid instance id characters";
  }
  return std::nullopt;
}

ElevatedResult remove_device_with_pnputil(const platform::Context& ctx, std::string_view id) {
  platform::ProcessSpec spec;
  spec.program = ctx.processes->system_program("pnputil.exe");
  spec.args = {"/remove-device", std::string(id), "/force"};
  auto ran = ctx.processes->run(spec);
  if (!ran) return {false, ran.error()};
  if (ran->exit_code != 0) {
    return {false, trim_unicode(utf8_lossy(ran->out) + "\n" + utf8_lossy(ran->err))};
  }
  return {true, "Removed"};
}

DeleteResult remove_pnp_device_item(const RemovalPorts& ports, std::string_view id, bool elevated) {
  const std::string given(id);
  const std::string trimmed = trim_unicode(given);
  ElevatedResult outcome;
  if (auto problem = instance_id_problem(trimmed)) {
    outcome = {false, *problem};
  } else if (elevated) {
    outcome = remove_device_with_pnputil(ports.ctx, trimmed);
  } else {
    outcome = {false, std::string(kElevatedWorkerUnavailable)};
  }
  std::optional<std::string> error;
  if (!outcome.ok) error = outcome.message;
  audit_log_append(ports.ctx, ports.locks, "pnp-remove", given, 0, outcome.ok, error);
  return DeleteResult{given, outcome.ok, error, 0};
}

DeleteResult remove_pnp_device_item(const RemovalPorts& ports, std::string_view id) {
  return remove_pnp_device_item(ports, id, is_process_elevated());
}

}  // namespace corvantix::cleanup
