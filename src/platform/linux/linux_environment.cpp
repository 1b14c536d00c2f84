/*
 * Answers environment queries from two layers: an overlay of Windows-style defaults, filled once
 * at construction, and the live host environment beneath it. A name in the overlay hides the
 * host's entry. Setting or unsetting a name drops it from the overlay and changes the host
 * environment, so later lookups go there.
 */
#include "platform/linux/linux_environment.h"

#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>

#include "core/quoted_value.h"
#include "core/text.h"
#include "platform/linux/host_env.h"

namespace corvantix::platform::linux_standin {

namespace {

std::string computer_name() {
  // The spare zeroed byte keeps the name terminated even if gethostname cuts it short.
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "LOCALHOST";
  return ascii_upper(buf);
}

class LinuxEnvironment final : public Environment {
 public:
  LinuxEnvironment(const KnownFolders& folders, const std::string& user) {
    auto folder = [&](KnownFolder f) { return folders.path(f).value_or(""); };
    const std::string profile = folder(KnownFolder::Profile);
    const std::string temp = folder(KnownFolder::Temp);
    // HOMEPATH is the profile without its two-character drive: "C:\Users\a" gives "\Users\a".
    const std::map<std::string, std::string> defaults = {
        {"USERPROFILE", profile},
        {"LOCALAPPDATA", folder(KnownFolder::LocalAppData)},
        {"APPDATA", folder(KnownFolder::RoamingAppData)},
        {"WINDIR", folder(KnownFolder::Windows)},
        {"SystemRoot", folder(KnownFolder::Windows)},
        {"SystemDrive", "C:"},
        {"ProgramData", folder(KnownFolder::ProgramData)},
        {"ProgramFiles", folder(KnownFolder::ProgramFiles)},
        {"USERNAME", user},
        {"COMPUTERNAME", computer_name()},
        {"HOMEDRIVE", "C:"},
        {"HOMEPATH", profile.size() > 2 ? profile.substr(2) : profile},
    };
    for (const auto& [name, value] : defaults) {
      if (!host_getenv(name)) overlay_[name] = value;
    }
    overlay_["TEMP"] = temp;
    overlay_["TMP"] = temp;
  }

  std::optional<std::string> get(const std::string& name) const override {
    return lookup(name).value;
  }

  EnvironmentLookup lookup(const std::string& name) const override {
    {
      // Released before the host lookup, which takes its own lock.
      std::lock_guard lock(mutex_);
      if (auto it = overlay_.find(name); it != overlay_.end()) return {it->second, {}};
    }
    auto v = host_getenv(name);
    // Bytes that are not UTF-8 come back quoted beside an empty value, so lookup() can tell them
    // from an unset variable; get() reports both as nullopt.
    if (v && !is_valid_utf8(*v)) return {std::nullopt, quoted_bytes(*v)};
    return {std::move(v), {}};
  }

  // A variable set or removed through the port is the process's own from then on.
  void set(const std::string& name, const std::string& value) override {
    // Held across both steps so that no reader finds the name in neither layer. The host lock is
    // taken inside this one; keep that order to avoid a deadlock.
    std::lock_guard lock(mutex_);
    overlay_.erase(name);
    host_setenv(name, value);
  }

  void unset(const std::string& name) override {
    std::lock_guard lock(mutex_);
    // The default does not come back afterwards, so the name stays unset until it is set again.
    overlay_.erase(name);
    host_unsetenv(name);
  }

  std::vector<std::pair<std::string, std::string>> all() const override {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& [name, value] : host_environment()) {
      // Names in the overlay are added below, so skipping them here avoids listing them twice.
      if (overlay_.count(name) != 0 || !is_valid_utf8(name) || !is_valid_utf8(value)) continue;
      out.emplace_back(std::move(name), std::move(value));
    }
    for (const auto& entry : overlay_) out.push_back(entry);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> overlay_;
};

}  // namespace

std::unique_ptr<Environment> make_environment(const KnownFolders& folders,
                                              const std::string& user) {
  return std::make_unique<LinuxEnvironment>(folders, user);
}

}  // namespace corvantix::platform::linux_standin
