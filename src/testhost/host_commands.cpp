#include "testhost/host_commands.h"

#include <utility>

#include "wire/json.h"

namespace corvantix::testhost {

namespace {

constexpr std::string_view kTestEmit = "__test_emit";

Result<std::string> test_emit(commands::CommandEnv& env, const wire::Arguments& args) {
  Result<std::string> event = wire::arg_text(kTestEmit, "event", args);
  if (!event) return std::move(event).take_error();
  Result<std::optional<wire::RawValue>> payload =
      wire::arg_opt<wire::RawValue>(kTestEmit, "payload", args);
  if (!payload) return std::move(payload).take_error();
  env.events.emit(std::move(*event), *payload ? wire::dump((*payload)->get()) : "null");
  return std::string("null");
}

}  // namespace

std::vector<commands::CommandSpec> test_only_commands() {
  return {{kTestEmit, commands::Mode::synchronous, test_emit}};
}

const commands::CommandTable& host_command_table() {
  static const commands::CommandTable table = [] {
    std::vector<commands::CommandSpec> rows = commands::built_command_table().rows();
    std::vector<commands::CommandSpec> extra = test_only_commands();
    rows.insert(rows.end(), extra.begin(), extra.end());
    return commands::CommandTable(std::move(rows));
  }();
  return table;
}

}  // namespace corvantix::testhost
