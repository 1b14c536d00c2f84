#pragma once
// What the module catalogue needs of the running program beyond the ports of
// platform::Context. The start-up code fills it in once (install_catalogue_host);
// until then the catalogue knows no executable folder and no current folder, and
// every registry condition that names a key fails.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvantix {

struct CatalogueHost {
  // Folder of the running executable, when it can be determined.
  std::optional<std::string> executable_dir;
  // The current directory, when it can be read.
  std::optional<std::string> current_dir;
  // Opens `hive` ("HKLM", "HKCU", "HKCR", "HKU" or "HKCC") `sub_key` with read access
  // in the process's own registry view and closes it again; whether that worked.
  std::function<bool(std::string_view hive, std::string_view sub_key)> registry_key_opens;
  // Receives each diagnostic line, line feed included; unset: standard error.
  std::function<void(std::string_view line)> diagnostic;
};

// A copy of the installed host (the default one when none was installed).
CatalogueHost catalogue_host();
void install_catalogue_host(CatalogueHost host);

// Writes "[corvantix] " + `message` + "\n" to the host's diagnostic sink.
void write_diagnostic(const CatalogueHost& host, std::string_view message);

}  // namespace corvantix
