/*
 * Holds an optional process-wide replacement for the build's settings behind one mutex. Readers
 * get a copy made under the lock, so a later replacement does not alter settings already in use.
 */
#include "update/update_settings.h"

#include <mutex>
#include <utility>

namespace corvantix::update {

namespace {

std::mutex& settings_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Call this only with settings_mutex held, since it returns a bare reference.
std::optional<UpdateSettings>& replaced() {
  static std::optional<UpdateSettings> settings;
  return settings;
}

}  // namespace

UpdateSettings current_update_settings() {
  std::lock_guard lock(settings_mutex());
  return replaced() ? *replaced() : built_update_settings();
}

void replace_update_settings(std::optional<UpdateSettings> settings) {
  std::lock_guard lock(settings_mutex());
  replaced() = std::move(settings);
}

std::string updater_user_agent() { return std::string("corvantix-updater/") + kAppVersion; }

}  // namespace corvantix::update
