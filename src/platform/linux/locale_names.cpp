/*
 * Turns a Windows language id into a locale name by searching a fixed table from the top. An id
 * outside the table gives nullopt, which leaves the choice of a fallback to the caller. The table
 * is constant, so calls share no mutable state and need no set-up.
 */
#include "platform/locale_names.h"

#include <utility>

namespace corvantix::platform {

namespace {

// The LCIDs of the languages the program has display names for (Windows knows many
// more; the stand-in needs no others).
constexpr std::pair<std::uint32_t, const char*> kKnownLcids[] = {
    {0x0009, "en"},
    {0x0409, "en-US"},
    {0x0809, "en-GB"},
    {0x1009, "en-CA"},
    {0x0C09, "en-AU"},
    {0x0007, "de"},
    {0x0407, "de-DE"},
    {0x0C07, "de-AT"},
    {0x0807, "de-CH"},
    {0x000C, "fr"},
    {0x040C, "fr-FR"},
    {0x0C0C, "fr-CA"},
    {0x000A, "es"},
    {0x0C0A, "es-ES"},
    {0x040A, "es-ES"},
    {0x080A, "es-MX"},
    {0x0010, "it"},
    {0x0410, "it-IT"},
    {0x0016, "pt"},
    {0x0416, "pt-BR"},
    {0x0816, "pt-PT"},
    {0x0019, "ru"},
    {0x0419, "ru-RU"},
    {0x0011, "ja"},
    {0x0411, "ja-JP"},
    {0x0012, "ko"},
    {0x0412, "ko-KR"},
    {0x7804, "zh"},
    {0x0804, "zh-CN"},
    {0x0404, "zh-TW"},
    {0x0C04, "zh-HK"},
    {0x0004, "zh-Hans"},
    {0x7C04, "zh-Hant"},
    {0x0013, "nl"},
    {0x0413, "nl-NL"},
    {0x0015, "pl"},
    {0x0415, "pl-PL"},
    {0x001D, "sv"},
    {0x041D, "sv-SE"},
    {0x0006, "da"},
    {0x0406, "da-DK"},
    {0x7C14, "nb"},
    {0x0414, "nb-NO"},
    {0x000B, "fi"},
    {0x040B, "fi-FI"},
    {0x001F, "tr"},
    {0x041F, "tr-TR"},
    {0x0005, "cs"},
    {0x0405, "cs-CZ"},
    {0x000E, "hu"},
    {0x040E, "hu-HU"},
    {0x0008, "el"},
    {0x0408, "el-GR"},
    {0x0001, "ar"},
    {0x0401, "ar-SA"},
    {0x000D, "he"},
    {0x040D, "he-IL"},
    {0x001E, "th"},
    {0x041E, "th-TH"},
    {0x002A, "vi"},
    {0x042A, "vi-VN"},
    {0x0022, "uk"},
    {0x0422, "uk-UA"},
    {0x0018, "ro"},
    {0x0418, "ro-RO"},
    {0x0039, "hi"},
    {0x0439, "hi-IN"},
    {0x0021, "id"},
    {0x0421, "id-ID"},
    {0x0501, "qps-ploc"},
    {0x0901, "qps-Latn-x-sh"},
};

}  // namespace

// The mapping can't be turned round: 0x0C0A and 0x040A both give "es-ES".
std::optional<std::string> locale_name_from_lcid(std::uint32_t lcid) {
  for (const auto& [id, name] : kKnownLcids) {
    // The whole id has to match; no regional id falls back to its language. 0x0C07 gives "de-AT",
    // while 0x1007, which isn't listed, gives nullopt and not "de".
    if (id == lcid) return std::string(name);
  }
  return std::nullopt;
}

}  // namespace corvantix::platform
