#pragma once
// Which addresses update files may come from, and the name a download is stored under.
#include <string>
#include <string_view>
#include <vector>

namespace corvantix::update {

// "https://" and a host part (up to the first "/") equal to one of `hosts`, all
// compared after lower-casing ASCII letters: no sub-domain, port, user information or
// trailing dot beyond what the list itself holds.
bool is_allowed_download_url(std::string_view url, const std::vector<std::string>& hosts);

// The asset's offered name made safe as a file name in the temporary folder: control
// characters dropped, the nine reserved characters replaced by "_", full stops and
// spaces trimmed, "asset.bin" when nothing is left, a name over 80 bytes shortened to
// a stem of at most 60 bytes and its extension.
std::string sanitize_asset_name(std::string_view name);

}  // namespace corvantix::update
