#pragma once
// The downloads of this process whose digest matched the published checksum: the only
// files the installer step may start.
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace corvantix::update {

class VerifiedDownloads {
 public:
  void remember(const std::string& path, const std::string& sha256);
  // A later unverified download to the same path forgets the earlier one.
  void forget(const std::string& path);
  // The digest the file had when it was verified; empty when it never was.
  std::optional<std::string> digest_of(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> digests_;
};

// The process's own list.
VerifiedDownloads& process_verified_downloads();

}  // namespace corvantix::update
