/*
 * Keeps the one installed host behind a mutex and writes diagnostic lines to a given host's sink
 * or to standard error.
 */
#include "modules/catalogue_host.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace corvantix {

namespace {

std::mutex& host_mutex() {
  static std::mutex m;
  return m;
}

CatalogueHost& installed_host() {
  static CatalogueHost host;
  return host;
}

}  // namespace

CatalogueHost catalogue_host() {
  std::lock_guard lock(host_mutex());
  // Copied while the lock is held, so a later install does not change what the caller got.
  return installed_host();
}

void install_catalogue_host(CatalogueHost host) {
  std::lock_guard lock(host_mutex());
  installed_host() = std::move(host);
}

void write_diagnostic(const CatalogueHost& host, std::string_view message) {
  std::string line = "[corvantix] ";
  line.append(message);
  line.push_back('\n');
  if (host.diagnostic) {
    host.diagnostic(line);
    return;
  }
  // Written by length, so a zero byte in the message does not cut the line.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace corvantix
