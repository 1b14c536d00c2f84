#pragma once
// Known-folder port (SHGetKnownFolderPath on Windows).
#include <optional>
#include <string>

namespace corvantix::platform {

enum class KnownFolder {
  LocalAppData,
  RoamingAppData,
  Profile,
  ProgramData,
  ProgramFiles,
  ProgramFilesX86,
  Windows,
  System32,
  Desktop,
  Downloads,
  Documents,
  StartMenuPrograms,  // the user's Start menu "Programs" folder
  Temp,               // the user's temporary folder (GetTempPath)
};

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // Unresolved when Windows cannot give the folder.
  virtual std::optional<std::string> path(KnownFolder folder) const = 0;
};

}  // namespace corvantix::platform
