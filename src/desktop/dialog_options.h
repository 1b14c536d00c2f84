#pragma once
// The options objects of the dialog commands, as the page sends them.
//   open:    {"title"?, "filters"?: [{"name", "extensions": ["json"]}], "defaultPath"?,
//             "directory"?: false, "multiple"?: false}
//   save:    {"title"?, "filters"?, "defaultPath"?}   (a file name or a whole path)
//   message: {"message", "title"?, "kind"?: "info" | "warning" | "error"}
// Paths are Windows paths in both builds.
#include <optional>
#include <string>
#include <vector>

#include "wire/record.h"

namespace corvantix::desktop {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any file
};

struct OpenDialogOptions {
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
  std::optional<std::string> default_path;
  bool directory = false;
  bool multiple = false;
};

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
  std::optional<std::string> default_path;
};

enum class MessageLevel { info, warning, error };

struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  MessageLevel kind = MessageLevel::info;
};

}  // namespace corvantix::desktop

template <>
struct corvantix::wire::Record<corvantix::desktop::DialogFilter> {
  using R = corvantix::desktop::DialogFilter;
  static constexpr std::string_view name = "DialogFilter";
  static constexpr auto fields =
      std::make_tuple(field("name", &R::name), field("extensions", &R::extensions));
};

template <>
struct corvantix::wire::Record<corvantix::desktop::OpenDialogOptions> {
  using R = corvantix::desktop::OpenDialogOptions;
  static constexpr std::string_view name = "OpenDialogOptions";
  static constexpr auto fields = std::make_tuple(
      field("title", &R::title), defaulted_field("filters", &R::filters),
      field("defaultPath", &R::default_path), defaulted_field("directory", &R::directory),
      defaulted_field("multiple", &R::multiple));
};

template <>
struct corvantix::wire::Record<corvantix::desktop::SaveDialogOptions> {
  using R = corvantix::desktop::SaveDialogOptions;
  static constexpr std::string_view name = "SaveDialogOptions";
  static constexpr auto fields =
      std::make_tuple(field("title", &R::title), defaulted_field("filters", &R::filters),
                      field("defaultPath", &R::default_path));
};

template <>
struct corvantix::wire::Enum<corvantix::desktop::MessageLevel> {
  using L = corvantix::desktop::MessageLevel;
  static constexpr std::string_view name = "MessageLevel";
  static constexpr EnumName<L> values[] = {
      {L::info, "info"}, {L::warning, "warning"}, {L::error, "error"}};
};
