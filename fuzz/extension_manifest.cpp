// An extension's manifest.json (or a locale's messages.json) as another program wrote it.
// What reads is strict UTF-8 without a byte-order mark, its permission lists hold only
// the array's strings, and the risk is one of the three words.
#include <string>

#include "core/text.h"
#include "extensions/browser_extensions.h"
#include "fuzz_input.h"
#include "wire/json.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  auto manifest = extensions::parse_manifest_json(text);
  if (!manifest) return 0;
  if (text.starts_with("\xEF\xBB\xBF") || !is_valid_utf8(text)) {
    fuzzing::fail("a manifest read that is not strict UTF-8", text);
  }
  const auto permissions = extensions::manifest_string_list(*manifest, "permissions");
  const auto hosts = extensions::manifest_string_list(*manifest, "host_permissions");
  for (const auto* list : {&permissions, &hosts}) {
    for (const std::string& entry : *list) {
      if (!is_valid_utf8(entry)) fuzzing::fail("a permission that is not UTF-8", entry);
    }
  }
  const std::string risk = extensions::extension_risk(permissions, hosts);
  if (risk != "low" && risk != "medium" && risk != "high") fuzzing::fail("another risk", risk);
  return 0;
}
