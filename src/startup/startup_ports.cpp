/*
 * Carries the startup manager's requests to the registry, process and PowerShell ports and turns
 * the raw bytes that come back into UTF-8 text. A Run key that cannot be opened gives nothing, a
 * PowerShell that cannot start gives empty text, and an sc.exe that cannot start gives an error
 * with the reason. Exit codes of scripts are not passed on, so callers judge a script by what it
 * printed.
 */
#include "startup/startup_ports.h"

#include "core/text.h"

namespace corvantix::startup {

namespace {

// Joins byte pairs, low byte first: 41 00 gives U+0041. An odd last byte is dropped. The casts to
// unsigned char keep a byte of 0x80 or more from spreading its sign into the upper half.
std::u16string utf16_units(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return units;
}

}  // namespace

std::optional<RunKey> open_run_key(const platform::Registry& registry, std::string_view hive_word,
                                   std::string_view sub_key) {
  platform::RegistryHive hive;
  if (hive_word == "HKCU") {
    hive = platform::RegistryHive::current_user;
  } else if (hive_word == "HKLM") {
    hive = platform::RegistryHive::local_machine;
  } else {
    return std::nullopt;
  }
  auto key = registry.open_key(hive, sub_key);
  if (!key) return std::nullopt;
  // The RunKey keeps a reference to the registry port, which must outlive it.
  return RunKey(registry, hive, std::string(sub_key), std::move(*key));
}

std::optional<std::string> run_value_text(const platform::RegistryValue& value) {
  using namespace platform::reg_type;
  if (value.type != sz && value.type != expand_sz && value.type != multi_sz) return std::nullopt;
  std::u16string units = utf16_units(value.data);
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  // With the trailing NULs gone, those left separate the list's texts: "a", NUL, "b", NUL, NUL
  // gives "a", line feed, "b".
  if (value.type == multi_sz) {
    for (char16_t& unit : units) {
      if (unit == u'\0') unit = u'\n';
    }
  }
  return utf16_to_utf8(units);
}

std::string find_powershell(
    const platform::Context& ctx, std::string_view script,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& env) {
  platform::PowerShellFlavor flavor = platform::PowerShellFlavor::Windows;
  if (auto pwsh = ctx.processes->find_in_path("pwsh.exe")) {
    platform::ProcessSpec probe;
    probe.program = *pwsh;
    probe.args = {"-Version"};
    auto answer = ctx.processes->run(probe);
    if (answer && answer->exit_code == 0) flavor = platform::PowerShellFlavor::Core;
  }
  platform::PowerShellRequest request;
  request.flavor = flavor;
  request.args = {"-Command", std::string(script)};
  request.env = env;
  auto output = ctx.powershell->run(request);
  if (!output) return {};
  std::string text = utf8_lossy(output->out);
  // Windows PowerShell may lead its UTF-8 output with a byte-order mark, which JSON
  // readers refuse.
  if (std::string_view(text).starts_with(kUtf8Bom)) text.erase(0, kUtf8Bom.size());
  return text;
}

Result<ScOutput> run_sc(const platform::Context& ctx, const std::vector<std::string>& args) {
  platform::ProcessSpec spec;
  spec.program = ctx.processes->system_program("sc.exe");
  spec.args = args;
  auto output = ctx.processes->run(spec);
  if (!output) return make_error("sc.exe could not be started: " + output.error());
  ScOutput out{output->exit_code, utf8_lossy(output->out)};
  if (!output->err.empty()) out.text += "\n" + utf8_lossy(output->err);
  return out;
}

}  // namespace corvantix::startup
