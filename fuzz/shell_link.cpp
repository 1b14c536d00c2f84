// Shell Link images (.lnk files of the Recent folder and of the startup folders). The
// reader never reads outside the image (the sanitizer checks that); a link's texts are
// valid UTF-8 and its ids in GUID form, and a truncation names a structure that really
// runs past the image (a string's offset is that of its 2-byte count).
#include "forensics/shell_link.h"

#include <optional>
#include <string>

#include "core/text.h"
#include "fuzz_input.h"

using namespace corvantix;

namespace {

void check_text(const std::optional<std::string>& text, const char* what) {
  if (text && !is_valid_utf8(*text)) fuzzing::fail(what, *text);
}

void check_guid(const std::optional<std::string>& guid) {
  if (!guid) return;
  bool ok = guid->size() == 36;
  for (std::size_t i = 0; ok && i < guid->size(); ++i) {
    const char c = (*guid)[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    ok = dash ? c == '-' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
  }
  if (!ok) fuzzing::fail("a droid id is not in GUID form", *guid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view image = fuzzing::as_text(data, size);
  const forensics::ShellLinkResult link = forensics::parse_shell_link(image);
  if (!link) {
    const forensics::ShellLinkError& e = link.error();
    if (e.kind == forensics::ShellLinkError::Kind::truncated && e.a + 2 + e.b <= size &&
        e.a <= size) {
      fuzzing::fail("a truncation inside the image", e.display());
    }
    return 0;
  }
  const forensics::ShellLink& l = link.value();
  check_text(l.local_base_path, "local base path");
  check_text(l.common_path_suffix, "common path suffix");
  check_text(l.volume_label, "volume label");
  check_text(l.name, "name");
  check_text(l.relative_path, "relative path");
  check_text(l.working_dir, "working directory");
  check_text(l.arguments, "arguments");
  check_text(l.icon_location, "icon location");
  check_text(l.machine_id, "machine id");
  check_guid(l.droid_volume_id);
  check_guid(l.droid_file_id);
  if (l.drive_type.has_value() != l.drive_serial_number.has_value()) {
    fuzzing::fail("a volume id read by halves");
  }
  return 0;
}
