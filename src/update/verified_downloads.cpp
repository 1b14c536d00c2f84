/*
 * Maps each path to its verified digest, with a mutex so that download and launch may run on
 * different threads. Paths match byte for byte, and a repeated remember overwrites the earlier
 * digest.
 */
#include "update/verified_downloads.h"

namespace corvantix::update {

void VerifiedDownloads::remember(const std::string& path, const std::string& sha256) {
  std::lock_guard lock(mutex_);
  digests_[path] = sha256;
}

void VerifiedDownloads::forget(const std::string& path) {
  std::lock_guard lock(mutex_);
  digests_.erase(path);
}

std::optional<std::string> VerifiedDownloads::digest_of(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = digests_.find(path);
  if (found == digests_.end()) return std::nullopt;
  // The copy is made before the lock is released.
  return found->second;
}

VerifiedDownloads& process_verified_downloads() {
  static VerifiedDownloads downloads;
  return downloads;
}

}  // namespace corvantix::update
