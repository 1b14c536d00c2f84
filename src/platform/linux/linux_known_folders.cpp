/*
 * Lays out the Windows known folders as plain path strings for one user name and looks them up.
 * The name comes from the host environment, with a fixed fallback, and known_folder_paths turns it
 * into the list. LinuxKnownFolders builds that list once at construction, so a lookup touches
 * neither the environment nor the disk.
 */
#include "platform/linux/linux_known_folders.h"

#include "platform/linux/host_env.h"

namespace corvantix::platform::linux_standin {

namespace {

class LinuxKnownFolders final : public KnownFolders {
 public:
  explicit LinuxKnownFolders(const std::string& user) : paths_(known_folder_paths(user)) {}

  std::optional<std::string> path(KnownFolder folder) const override {
    for (const auto& [f, p] : paths_) {
      if (f == folder) return p;
    }
    return std::nullopt;
  }

 private:
  std::vector<std::pair<KnownFolder, std::string>> paths_;
};

}  // namespace

std::string standin_user_name() {
  std::string user = host_getenv("USER").value_or("");
  if (user.empty() || user == "." || user == ".." ||
      user.find_first_of("\\/:") != std::string::npos) {
    return "user";
  }
  return user;
}

std::vector<std::pair<KnownFolder, std::string>> known_folder_paths(const std::string& user) {
  const std::string profile = "C:\\Users\\" + user;
  const std::string local = profile + "\\AppData\\Local";
  const std::string roaming = profile + "\\AppData\\Roaming";
  return {
      {KnownFolder::Profile, profile},
      {KnownFolder::LocalAppData, local},
      {KnownFolder::RoamingAppData, roaming},
      {KnownFolder::Desktop, profile + "\\Desktop"},
      {KnownFolder::Downloads, profile + "\\Downloads"},
      {KnownFolder::Documents, profile + "\\Documents"},
      {KnownFolder::StartMenuPrograms, roaming + "\\Microsoft\\Windows\\Start Menu\\Programs"},
      {KnownFolder::Temp, local + "\\Temp"},
      {KnownFolder::ProgramData, "C:\\ProgramData"},
      {KnownFolder::ProgramFiles, "C:\\Program Files"},
      {KnownFolder::ProgramFilesX86, "C:\\Program Files (x86)"},
      {KnownFolder::Windows, "C:\\Windows"},
      {KnownFolder::System32, "C:\\Windows\\System32"},
  };
}

std::unique_ptr<KnownFolders> make_known_folders(const std::string& user) {
  return std::make_unique<LinuxKnownFolders>(user);
}

}  // namespace corvantix::platform::linux_standin
