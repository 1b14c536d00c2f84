// Key names of the USB device history ("Disk&Ven_Acme_Co&Prod_Stick&Rev_1.00" and the
// instance "7&1a2b3c&0"), which a device shapes through its own descriptors. Each part
// read is a non-empty piece between two "&" and the vendor and product read with blanks
// for the underscores.
#include <string>

#include "forensics/usb_collector.h"
#include "fuzz_input.h"

using namespace corvantix;

namespace {

void expect_part(const std::optional<std::string>& part, std::string_view key, bool blanks) {
  if (!part) return;
  if (part->empty()) fuzzing::fail("an empty part", key);
  if (part->find('&') != std::string::npos) fuzzing::fail("a part across an &", key, *part);
  if (blanks && part->find('_') != std::string::npos) {
    fuzzing::fail("an underscore left in a name", key, *part);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view key = fuzzing::as_text(data, size);
  const forensics::UsbClassKey parsed = forensics::parse_usb_class_key(key);
  expect_part(parsed.vendor, key, true);
  expect_part(parsed.product, key, true);
  expect_part(parsed.revision, key, false);
  if (key.find('&') == std::string_view::npos &&
      (parsed.vendor || parsed.product || parsed.revision)) {
    fuzzing::fail("parts read from a key without &", key);
  }
  if (forensics::is_synthetic_serial(key)) {
    std::size_t amps = 0;
    for (char c : key) {
      if (c == '&') ++amps;
    }
    if (amps != 2) fuzzing::fail("a made-up serial without three runs", key);
  }
  return 0;
}
