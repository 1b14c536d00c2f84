/*
 * Plain data for one installed program, with the tables that give its category and its members
 * their names on the wire. The tables are written by hand beside the types: a new category needs a
 * row in the first, and a new member is sent only once it has a row in the second. Optional
 * members keep "not there" apart from an empty text or a zero.
 */
#pragma once
// One installed program as the Uninstall keys describe it, and its category.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "wire/record.h"

namespace corvantix::apps {

enum class AppCategory : std::uint8_t { app, runtime, driver, component };

struct InstalledApp {
  // The source label keeps equal subkey names apart: "HKLM::Foo" and "HKCU::Foo" are two programs.
  std::string id;  // source label, "::" and the subkey name
  std::string name;
  std::optional<std::string> publisher;
  std::optional<std::string> version;
  std::optional<std::string> install_date;
  std::optional<std::string> install_location;
  std::optional<std::string> icon_path;
  std::optional<std::uint64_t> estimated_size_kb;
  std::optional<std::string> uninstall_string;
  std::optional<std::string> quiet_uninstall_string;
  bool quiet_uninstall_synthetic = false;
  std::string source;  // "HKLM", "HKLM-WOW64" or "HKCU"
  std::optional<std::string> url_info_about;
  std::optional<std::int64_t> last_used_unix;
  // The same value that classify_app_category falls back to when no rule matches.
  AppCategory category = AppCategory::app;
  // Last write of the program's Uninstall subkey; kept in memory only (never sent).
  std::optional<std::int64_t> key_last_write_unix;

  // Compares every member, key_last_write_unix included, so two records that look alike on the
  // wire can still be unequal.
  bool operator==(const InstalledApp&) const = default;
};

}  // namespace corvantix::apps

namespace corvantix::wire {

template <>
struct Enum<apps::AppCategory> {
  static constexpr std::string_view name = "AppCategory";
  // Each value is paired with its text explicitly, so reordering the enumerators does not change
  // what is sent.
  static constexpr EnumName<apps::AppCategory> values[] = {
      {apps::AppCategory::app, "app"},
      {apps::AppCategory::runtime, "runtime"},
      {apps::AppCategory::driver, "driver"},
      {apps::AppCategory::component, "component"}};
};

template <>
struct Record<apps::InstalledApp> {
  using A = apps::InstalledApp;
  static constexpr std::string_view name = "InstalledApp";
  // The texts are the keys on the wire and stay as they are when a member is renamed. Leaving
  // key_last_write_unix out of this list is what keeps it from being sent.
  static constexpr auto fields = std::make_tuple(
      field("id", &A::id), field("name", &A::name), field("publisher", &A::publisher),
      field("version", &A::version), field("installDate", &A::install_date),
      field("installLocation", &A::install_location), field("iconPath", &A::icon_path),
      field("estimatedSizeKb", &A::estimated_size_kb),
      field("uninstallString", &A::uninstall_string),
      field("quietUninstallString", &A::quiet_uninstall_string),
      field("quietUninstallSynthetic", &A::quiet_uninstall_synthetic), field("source", &A::source),
      field("urlInfoAbout", &A::url_info_about), field("lastUsedUnix", &A::last_used_unix),
      field("category", &A::category));
};

}  // namespace corvantix::wire
