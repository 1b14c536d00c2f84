/*
 * Turns a package list into JSON through the wire encoder and its Record specialisation.
 */
#include "packages/upgradable_package.h"

#include "wire/writer.h"

namespace corvantix::packages {

std::string upgradable_packages_to_json(const std::vector<UpgradablePackage>& packages) {
  return wire::encode(packages);
}

}  // namespace corvantix::packages
