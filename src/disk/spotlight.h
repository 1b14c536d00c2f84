#pragma once
// Windows Spotlight keeps its lock-screen pictures as files without an extension in the
// content delivery package's local state. The extraction copies the pictures of useful
// size into a folder of the user's choice, named by their content, and never touches
// the sources.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/result.h"
#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::disk {

struct SpotlightExtractResult {
  std::uint32_t copied = 0;
  std::string target_dir;  // the argument as received
  bool operator==(const SpotlightExtractResult&) const = default;
};

// Smaller files are icons and thumbnails, not wallpapers.
inline constexpr std::uint64_t kSpotlightMinimumBytes = 204800;

// "jpg" or "png" by the first bytes; empty for anything else.
std::string_view spotlight_picture_extension(std::string_view content);

// Copies every new picture into `target` (created with its parents); an existing file
// there is never replaced.
Result<SpotlightExtractResult> extract_spotlight_assets(const platform::Context& ctx,
                                                        const std::string& target);

}  // namespace corvantix::disk

namespace corvantix::wire {

template <>
struct Record<disk::SpotlightExtractResult> {
  using R = disk::SpotlightExtractResult;
  static constexpr std::string_view name = "SpotlightExtractResult";
  static constexpr auto fields =
      std::make_tuple(field("copied", &R::copied), field("targetDir", &R::target_dir));
};

}  // namespace corvantix::wire
