/*
 * Sorts a program into a category by looking for fixed markers in its display name. The driver
 * prefix is compared as written, the other rules against an ASCII lower-cased copy, so an entry
 * with a capital letter in either table would never match.
 */
#include "apps/app_category.h"

#include <span>
#include <string>

#include "core/text.h"

namespace corvantix::apps {

namespace {

// The spaces around " sdk " keep it from matching inside a longer word, but also at the very start
// or end of a name.
constexpr std::string_view kRuntimeMarkers[] = {
    "visual c++",
    "redistributable",
    "microsoft windows desktop runtime",
    "microsoft .net runtime",
    "microsoft .net host",
    "microsoft .net targeting pack",
    "microsoft .net sdk",
    "microsoft .net framework",
    ".net framework",
    ".net runtime",
    " sdk ",
    "openjdk",
    "java se development kit",
    "java(tm)",
    "java 8 update",
    "microsoft edge webview2",
    "directx",
    "msxml",
    "powershell -",
    "windows software development kit",
    "windows app sdk",
    "vc_redist",
};

constexpr std::string_view kUpdaterMarkers[] = {"microsoft edge update", "google update",
                                                "windows subsystem for linux update"};

bool contains_any(const std::string& text, std::span<const std::string_view> markers) {
  for (std::string_view m : markers) {
    if (text.find(m) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

AppCategory classify_app_category(std::string_view trimmed_name, bool has_parent) {
  if (trimmed_name.starts_with("Windows Driver Package")) return AppCategory::driver;
  const std::string lower = ascii_lower(trimmed_name);
  // Stands before the parent test, so a redistributable that names a parent product is still a
  // runtime.
  if (contains_any(lower, kRuntimeMarkers)) return AppCategory::runtime;
  if (has_parent) return AppCategory::component;
  // The leading space asks for a word before it: "Foo Installer" is a component, a bare
  // "Installer" is not caught here.
  if (lower.ends_with(" installer")) return AppCategory::component;
  if (contains_any(lower, kUpdaterMarkers)) return AppCategory::component;
  return AppCategory::app;
}

}  // namespace corvantix::apps
