// The language values of the registry: the raw bytes of a multi-string (the first byte
// picks the value type) and an InstallLanguage text. Every language read is valid UTF-8
// without NULs and not empty.
#include <string>

#include "core/text.h"
#include "disk/language_packs.h"
#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  if (text.empty()) return 0;
  const std::uint32_t type = static_cast<unsigned char>(text[0]) % 8;
  const platform::RegistryValue value{"PreferredUILanguages", type, std::string(text.substr(1))};
  if (auto codes = disk::language_list_value(value)) {
    for (const std::string& code : *codes) {
      if (code.empty() || !is_valid_utf8(code) || code.find('\0') != std::string::npos) {
        fuzzing::fail("a language that is not a text", code);
      }
    }
  }
  (void)disk::install_language_locale(text.substr(1));
  return 0;
}
