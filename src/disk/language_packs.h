#pragma once
// Windows display languages in the System32 folder: their folders with sizes, which are
// in use, and the removal of one language's Windows capabilities through PowerShell. The
// removal needs administrator rights: an elevated process runs it, any other hands one
// removeLanguagePack task to the elevated worker, which runs the same routine. Nothing
// here writes an audit line.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "elevated/client.h"
#include "elevated/task_handlers.h"
#include "platform/context.h"
#include "platform/registry.h"
#include "wire/record.h"

namespace corvantix::disk {

struct LanguagePack {
  std::string code;
  std::string display_name;
  std::string dir_path;
  std::uint64_t size_bytes = 0;
  std::uint64_t file_count = 0;
  bool active = false;
  bool system_default = false;
  bool operator==(const LanguagePack&) const = default;
};

struct LanguageFilesReport {
  std::vector<LanguagePack> entries;
  std::vector<std::string> active_codes;
  // The locale code of InstallLanguage ("en-US"), or the value as read when it names no
  // known locale.
  std::optional<std::string> system_default;
  std::uint64_t total_bytes = 0;
  std::uint64_t idle_bytes = 0;
  bool operator==(const LanguageFilesReport&) const = default;
};

struct LanguageRemoveResult {
  std::string code;
  bool ok = false;
  std::string message;
  bool operator==(const LanguageRemoveResult&) const = default;
};

// Each language folder walk stops after this many entries.
inline constexpr std::uint64_t kLanguageWalkLimit = 50000;

// The display name of a code (compared ignoring ASCII case), or the code itself.
std::string language_display_name(std::string_view code);

// A PreferredUILanguages-style value: a multi-string or string value read as UTF-16LE,
// split at NULs, empty pieces dropped; none for another type or an odd byte count.
std::optional<std::vector<std::string>> language_list_value(const platform::RegistryValue& value);

// The locale name that an InstallLanguage text stands for: the name of its LCID when it
// is hexadecimal ("0407" is de-DE), else the text itself.
std::optional<std::string> install_language_locale(std::string_view install_language);

LanguageFilesReport list_language_packs(const platform::Context& ctx,
                                        const platform::Registry& registry);

// The PowerShell script that removes the installed capabilities of `code`.
std::string language_removal_script(std::string_view code);
// Runs that script in this process (administrator rights needed) and reads its exit code.
elevated::ElevatedResult remove_language_capability(const platform::Context& ctx,
                                                    std::string_view code);

struct LanguagePorts {
  const platform::Context& ctx;
  const platform::Registry& registry;
  std::function<bool()> is_elevated;
  elevated::ElevatedTaskRunner run_elevated;
};

// The command's body: the refusals in their order, then the removal here or one task
// through the worker.
LanguageRemoveResult remove_language_pack(const LanguagePorts& ports, std::string_view code);
LanguageRemoveResult remove_language_pack(const platform::Context& ctx, std::string_view code);

// The worker's run of removeLanguagePack tasks (after its own code check).
void register_remove_language_pack_handler(elevated::TaskHandlers& handlers);

}  // namespace corvantix::disk

namespace corvantix::wire {

template <>
struct Record<disk::LanguagePack> {
  using R = disk::LanguagePack;
  static constexpr std::string_view name = "LanguagePack";
  static constexpr auto fields =
      std::make_tuple(field("code", &R::code), field("displayName", &R::display_name),
                      field("dirPath", &R::dir_path), field("sizeBytes", &R::size_bytes),
                      field("fileCount", &R::file_count), field("active", &R::active),
                      field("systemDefault", &R::system_default));
};

template <>
struct Record<disk::LanguageFilesReport> {
  using R = disk::LanguageFilesReport;
  static constexpr std::string_view name = "LanguageFilesReport";
  static constexpr auto fields =
      std::make_tuple(field("entries", &R::entries), field("activeCodes", &R::active_codes),
                      field("systemDefault", &R::system_default),
                      field("totalBytes", &R::total_bytes), field("idleBytes", &R::idle_bytes));
};

template <>
struct Record<disk::LanguageRemoveResult> {
  using R = disk::LanguageRemoveResult;
  static constexpr std::string_view name = "LanguageRemoveResult";
  static constexpr auto fields =
      std::make_tuple(field("code", &R::code), field("ok", &R::ok), field("message", &R::message));
};

}  // namespace corvantix::wire
