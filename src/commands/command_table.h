#pragma once
// The fixed table of commands, looked up by exact name: the name's length picks the
// few rows that can match, and only those are compared whole.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

class CommandTable {
 public:
  // Every command name is 8 to 28 bytes long; any other length is unknown at once.
  static constexpr std::size_t kShortestName = 8;
  static constexpr std::size_t kLongestName = 28;

  explicit CommandTable(std::vector<CommandSpec> rows);

  // Same length, same bytes: no trimming, no case folding, no prefixes. Null when unknown.
  const CommandSpec* find(std::string_view name) const;

  // Ordered by name length, then by name.
  const std::vector<CommandSpec>& rows() const { return rows_; }

 private:
  std::vector<CommandSpec> rows_;
  // Rows of length n are rows_[first_[n]] up to rows_[first_[n + 1]].
  std::array<std::uint32_t, kLongestName + 2> first_{};
};

// The commands built into this program, assembled once from every area's rows.
const CommandTable& built_command_table();

// `is_elevated` and `open_data_folder`.
std::vector<CommandSpec> shell_commands();

}  // namespace corvantix::commands
