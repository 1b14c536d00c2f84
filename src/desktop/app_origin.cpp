#include "desktop/app_origin.h"

namespace corvantix::desktop {

std::string app_url(std::string_view page, std::string_view origin) {
  std::string url(origin);
  if (page.empty() || page.front() != '/') url.push_back('/');
  url.append(page);
  return url;
}

bool is_app_url(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  // Only a path, a query or a fragment may follow the host: "localhost.example",
  // "localhost:8080" and "localhost@elsewhere" name other places.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace corvantix::desktop
