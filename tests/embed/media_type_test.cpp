// Media types come from the extension of the served key.
#include "embed/media_type.h"

#include <gtest/gtest.h>

#include <string>

namespace corvantix::embed {
namespace {

TEST(EmbedMediaType, FollowsTheExtensionOfTheLastPathSegment) {
  struct Case {
    std::string key;
    std::string type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "text/css"},
      {"/corvantix.svg", "image/svg+xml"},
      {"/assets/brand-mark.png", "image/png"},
      {"/a.min.js", "text/javascript"},  // only the last extension counts
      {"/ARCHIVE.PNG", "image/png"},     // letter case does not matter
      {"/hello world.txt", "application/octet-stream"},
      {"/data.json", "application/octet-stream"},
      {"/app.mjs", "application/octet-stream"},
      {"/module.js.map", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
      {"/folder.js/file", "application/octet-stream"},  // a dot in a folder is no extension
      {"/.html", "application/octet-stream"},           // a leading dot names, not extends
      {"/trailing.", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(media_type_for(c.key), c.type) << c.key;
  }
}

}  // namespace
}  // namespace corvantix::embed
