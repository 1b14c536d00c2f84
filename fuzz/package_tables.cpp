// What winget, scoop and npm print about outdated packages, read by the three table
// readers. Every package they keep has an id and an available version, names its own
// source, has one of the four bump kinds and reads back from its JSON as itself.
#include "packages/package_tables.h"

#include <string>

#include "fuzz_input.h"
#include "wire/json.h"

using namespace corvantix;

namespace {

void check(const std::vector<packages::UpgradablePackage>& list, std::string_view source) {
  for (const packages::UpgradablePackage& p : list) {
    if (p.id.empty() || p.available_version.empty())
      fuzzing::fail("an empty id or version", p.name);
    if (p.source != source) fuzzing::fail("another source", p.source, source);
    if (p.bump_kind != "major" && p.bump_kind != "minor" && p.bump_kind != "patch" &&
        p.bump_kind != "other") {
      fuzzing::fail("an unknown bump kind", p.bump_kind);
    }
    if (p.catalog_source && p.catalog_source->empty()) fuzzing::fail("an empty catalogue", p.id);
    const std::string json = wire::encode(p);
    auto back = wire::decode_text<packages::UpgradablePackage>(json);
    if (!back || !(*back == p)) fuzzing::fail("a package that does not read back", json);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  check(packages::parse_winget_upgrades(text), "winget");
  if (auto scoop = packages::parse_scoop_status(text)) check(*scoop, "scoop");
  if (auto npm = packages::parse_npm_outdated(text)) {
    check(*npm, "npm");
    for (std::size_t i = 1; i < npm->size(); ++i) {
      if (!((*npm)[i - 1].name < (*npm)[i].name)) fuzzing::fail("npm out of order", (*npm)[i].name);
    }
  }
  return 0;
}
