#include "modules/cloud_sync.h"

#include <iterator>

namespace corvantix {

namespace {

struct ProviderFragment {
  std::string_view fragment;
  std::string_view provider;
};

// Tested in this order; the first fragment found anywhere in the path decides. The
// separators around each name make it match whole folder names only; " - " and " ("
// catch the business and team folders named after the provider and an organisation.
constexpr ProviderFragment kProviders[] = {
    {"\\onedrive\\", "OneDrive"},
    {"\\onedrive - ", "OneDrive"},
    {"\\dropbox\\", "Dropbox"},
    {"\\dropbox (", "Dropbox"},
    {"\\dropbox - ", "Dropbox"},
    {"\\google drive\\", "Google Drive"},
    {"\\googledrive\\", "Google Drive"},
    {"\\my drive\\", "Google Drive"},
    {"\\icloud\\", "iCloud"},
    {"\\icloud drive\\", "iCloud"},
    {"\\icloudphotos\\", "iCloud"},
    {"\\box\\", "Box"},
    {"\\sync.com\\", "Sync.com"},
    {"\\pcloud drive\\", "pCloud"},
    {"\\pclouddrive\\", "pCloud"},
    {"\\mega\\", "MEGA"},
    {"\\megasync\\", "MEGA"},
    {"\\proton drive\\", "Proton Drive"},
    {"\\protondrive\\", "Proton Drive"},
    {"\\nextcloud\\", "Nextcloud"},
};

}  // namespace

std::string path_comparison_form(std::string_view path) {
  std::string out;
  put_path_comparison_form(path, out);
  return out;
}

void put_path_comparison_form(std::string_view path, std::string& out) {
  out.assign(path);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c == '/') {
      c = '\\';
    }
  }
}

std::optional<std::string_view> detect_cloud_provider_of_path(std::string_view path) {
  thread_local std::string form;
  put_path_comparison_form(path, form);
  return detect_cloud_provider(form);
}

std::optional<std::string_view> detect_cloud_provider(std::string_view comparison_form) {
  // Every fragment begins with a separator, so each can only stand at one: the path's
  // separators are visited once, and at each the rows before the best found so far are
  // tried (a scan tests every path it lists, and searching the path once per row cost
  // most of that). The earliest row found anywhere decides, as the table says.
  constexpr std::size_t rows = std::size(kProviders);
  std::size_t best = rows;
  for (std::size_t at = comparison_form.find('\\'); at != std::string_view::npos && best > 0;
       at = comparison_form.find('\\', at + 1)) {
    const std::string_view rest = comparison_form.substr(at);
    for (std::size_t row = 0; row < best; ++row) {
      const std::string_view fragment = kProviders[row].fragment;
      if (rest.size() >= fragment.size() && rest[1] == fragment[1] && rest.starts_with(fragment)) {
        best = row;
        break;
      }
    }
  }
  if (best == rows) return std::nullopt;
  return kProviders[best].provider;
}

}  // namespace corvantix
