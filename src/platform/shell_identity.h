#pragma once
// Shell identity port: the process's application user model identifier, the
// running executable's path, and Start-menu shortcuts that carry an identifier.
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"

namespace corvantix::platform {

struct ShortcutSpec {
  std::string path;  // the .lnk file; replaced when present, its folder must exist
  std::string target;
  std::string working_dir;
  std::string description;
  std::string icon_path;
  int icon_index = 0;
  std::string app_user_model_id;  // stored as the link's PKEY_AppUserModel_ID
};

class ShellIdentity {
 public:
  virtual ~ShellIdentity() = default;
  // Full Windows path of the running executable.
  virtual Result<std::string> current_executable() const = 0;
  // Sets the identifier of this process; returns the HRESULT as its 32-bit pattern
  // (0 = S_OK).
  virtual std::uint32_t set_process_app_id(const std::string& app_id) const = 0;
  // Writes the shortcut (no arguments, hot key or show command) and tells the shell
  // that associations changed. Errors name the failing step: "SetPath: " and so on.
  virtual Status write_shortcut(const ShortcutSpec& spec) const = 0;
};

std::unique_ptr<ShellIdentity> make_system_shell_identity();

}  // namespace corvantix::platform
