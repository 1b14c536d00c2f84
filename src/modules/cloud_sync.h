#pragma once
// Folders that a cloud-sync client mirrors: removing a file there removes it from the
// user's cloud storage and every synced device, so nothing in them is ever cleaned.
#include <optional>
#include <string>
#include <string_view>

namespace corvantix {

// The form in which paths are compared byte for byte: ASCII letters in lower case and
// every "/" turned into "\"; no other character changes.
std::string path_comparison_form(std::string_view path);

// The same form written over `out`, which keeps its room from call to call: for the
// tests that run on every path a scan lists.
void put_path_comparison_form(std::string_view path, std::string& out);

// The provider whose folder `comparison_form` lies in, judged from the text alone (a
// folder named like a provider counts on any drive). The path must already be in
// comparison form: upper-case letters and "/" never match. The name is a fixed text
// of the program, valid for its whole run.
std::optional<std::string_view> detect_cloud_provider(std::string_view comparison_form);

// detect_cloud_provider of the comparison form of `path`, made in room this thread keeps.
std::optional<std::string_view> detect_cloud_provider_of_path(std::string_view path);

}  // namespace corvantix
