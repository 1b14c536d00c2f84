#include "desktop/app_origin.h"

namespace corvantix::desktop {

std::string app_url(std::string_view page) {
  std::string url(kAppOrigin);
  if (page.empty() || page.front() != '/') url.push_back('/');
  url.append(page);
  return url;
}

bool is_app_url(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  // Only a path, a query or a fragment may follow the host: "localhost.example",
  // "localhost:8080" and "localhost@elsewhere" name other places.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace corvantix::desktop
