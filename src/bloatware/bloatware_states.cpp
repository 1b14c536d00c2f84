/*
 * Takes one snapshot of the machine per listing, the appx listing's output and the installed
 * programs' names, and tests each catalogue row against it. The script runs once and the program
 * names are lower-cased once, before the loop over the rows. A listing without output gives no
 * family names, so every appx row then reads as not installed.
 */
#include "bloatware/bloatware_states.h"

#include "bloatware/bloatware_scripts.h"
#include "core/text.h"
#include "core/unicode_case.h"

namespace corvantix::bloatware {

std::vector<std::string> parse_family_names(std::string_view output) {
  std::vector<std::string> names;
  for (std::string line : split_collect(output, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed = trim_unicode(line);
    if (!trimmed.empty()) names.push_back(std::move(trimmed));
  }
  return names;
}

bool is_installed(const BloatwareDef& row, const std::vector<std::string>& family_names,
                  const std::vector<std::string>& lowered_program_names) {
  if (row.kind == kKindAppx) {
    for (const std::string& name : family_names) {
      // The whole name has to match: a longer family name that merely begins with the identifier
      // does not count.
      if (name.size() == row.identifier.size() && eq_ignore_ascii_case(name, row.identifier)) {
        return true;
      }
    }
    return false;
  }
  if (row.kind == kKindWinget) {
    // Only the fragment is lowered here, so the caller must pass names already lowered the same
    // way. "Foo" becomes "foo" and is found in "acme foo 2".
    const std::string fragment = unicode_lower(row.identifier);
    for (const std::string& name : lowered_program_names) {
      if (name.find(fragment) != std::string::npos) return true;
    }
  }
  return false;
}

std::vector<BloatwareEntry> list_bloatware_states(const StateSources& sources) {
  const std::vector<std::string> families =
      parse_family_names(sources.powershell(appx_listing_script()));
  std::vector<std::string> lowered;
  for (const apps::InstalledApp& app : sources.installed_programs()) {
    lowered.push_back(unicode_lower(app.name));
  }
  std::vector<BloatwareEntry> entries;
  for (const BloatwareDef& row : bloatware_catalogue()) {
    // Filled by position: the values must follow the member order of BloatwareEntry, and two
    // swapped strings would still compile.
    entries.push_back({std::string(row.id), std::string(row.display_name),
                       std::string(row.category), std::string(row.kind),
                       std::string(row.identifier), std::string(row.aggressiveness),
                       is_installed(row, families, lowered), 0, std::string(row.note)});
  }
  return entries;
}

}  // namespace corvantix::bloatware
