#include "modules/cloud_sync.h"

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
  std::string out(path);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c == '/') {
      c = '\\';
    }
  }
  return out;
}

std::optional<std::string_view> detect_cloud_provider(std::string_view comparison_form) {
  // Every fragment begins with a separator; a path without one matches none.
  if (comparison_form.find('\\') == std::string_view::npos) return std::nullopt;
  for (const ProviderFragment& row : kProviders) {
    if (comparison_form.find(row.fragment) != std::string_view::npos) return row.provider;
  }
  return std::nullopt;
}

}  // namespace corvantix
