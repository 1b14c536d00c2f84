/*
 * Decides whether a download URL may be used and turns an asset's name into a usable file name.
 * The URL check compares the host with a given list. The name is cleaned character by character,
 * then trimmed at both ends and shortened if it is long.
 */
#include "update/allowed_hosts.h"

#include <algorithm>

#include "core/text.h"

namespace corvantix::update {

namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool is_allowed_download_url(std::string_view url, const std::vector<std::string>& hosts) {
  const std::string lower = ascii_lower(url);
  if (!lower.starts_with("https://")) return false;
  const std::string_view rest = std::string_view(lower).substr(8);
  // Everything up to the first slash is compared, so "example.com:443" does not match an allowed
  // "example.com", and neither does a subdomain.
  const std::string_view host = rest.substr(0, rest.find('/'));
  if (host.empty()) return false;
  return std::any_of(hosts.begin(), hosts.end(),
                     [&](const std::string& allowed) { return ascii_lower(allowed) == host; });
}

std::string sanitize_asset_name(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    // Capped at the bytes left, so a sequence cut off at the end of the name is not read past it.
    std::size_t n = std::min(sequence_length(lead), name.size() - i);
    char32_t code = lead;
    // Control characters above 0x7F take two bytes: C2 85 decodes to 0x85 and is dropped. Longer
    // sequences keep the lead byte as code, which is above the control range.
    if (n == 2) code = static_cast<char32_t>(((lead & 0x1F) << 6) | (name[i + 1] & 0x3F));
    if (is_control(code)) {
      i += n;
      continue;
    }
    if (n == 1 && std::string_view("\"*/:<>?\\|").find(name[i]) != std::string_view::npos) {
      out += '_';
    } else {
      out.append(name.substr(i, n));
    }
    i += n;
  }
  // Trimming follows the replacement, so "..\a" becomes ".._a" and then "_a".
  const std::size_t first = out.find_first_not_of(". ");
  if (first == std::string::npos) return "asset.bin";
  out = out.substr(first, out.find_last_not_of(". ") - first + 1);
  if (out.size() <= 80) return out;
  const std::size_t dot = out.rfind('.');
  std::string stem = dot == std::string::npos ? out : out.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : out.substr(dot + 1);
  // Sizes are in bytes and the extension is kept whole: 86 letters plus ".zip" shrink to 60 plus
  // 4.
  if (stem.size() > 60) {
    std::size_t cut = 60;
    // Never inside a character: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return extension.empty() && dot == std::string::npos ? stem : stem + "." + extension;
}

}  // namespace corvantix::update
