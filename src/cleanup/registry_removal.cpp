/*
 * Deletes a registry key or value in two tool runs, an export to a backup file and then the
 * deletion, and records the outcome in the audit log. The deletion routine only builds argument
 * vectors; one tool hands them to a real process, the other interprets them against an emulated
 * registry. Both answer a refusal as a non-zero exit code with text on standard error, so the
 * routine reads them alike. The helper that splits a key into root and remainder serves both the
 * emulated tool and the check that keeps a bare root from being deleted.
 */
#include "cleanup/registry_removal.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <utility>

#include "cleanup/audit_log.h"
#include "common/data_dir.h"
#include "core/text.h"
#include "core/winpath.h"

namespace corvantix::cleanup {

namespace {

using platform::ProcessOutput;
using platform::RegistryHive;

class RegExe final : public RegTool {
 public:
  explicit RegExe(const platform::Context& ctx) : ctx_(ctx) {}

  Result<ProcessOutput> run(const std::vector<std::string>& args) const override {
    platform::ProcessSpec spec;
    // By full path, so a reg.exe in the current folder or on PATH is never the one run.
    spec.program = ctx_.processes->system_program("reg.exe");
    spec.args = args;
    return ctx_.processes->run(spec);
  }

 private:
  // Held by reference, so the context must outlive the tool.
  const platform::Context& ctx_;
};

// An empty path means the root key itself, which is what delete_registry_item tests for.
struct KeyPath {
  RegistryHive hive;
  std::string path;  // below the root, no separators at either end
};

// The root as reg.exe accepts it (short or long name, any letter case) and the rest.
std::optional<KeyPath> split_key(std::string_view key) {
  // For "hklm\Software\App\" the cut is 4, the root is looked up as "HKLM" and the path becomes
  // "Software\App". Without a separator, substr takes the whole text as the root and the path
  // stays empty.
  const std::size_t cut = key.find('\\');
  const auto hive = platform::hive_from_name(ascii_upper(key.substr(0, cut)));
  if (!hive) return std::nullopt;
  std::string_view rest = cut == std::string_view::npos ? std::string_view{} : key.substr(cut + 1);
  while (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  return KeyPath{*hive, std::string(rest)};
}

// Answers like a process that ran and failed, not as an error Result, so an emulated failure
// reaches the caller through the exit code and never as a "spawn" error.
ProcessOutput failed(std::string_view reason) {
  return ProcessOutput{1, {}, "ERROR: " + std::string(reason) + "\r\n"};
}

// "export", "delete" and "import" are matched by the size and fixed positions of the vector; only
// "add" has its switches parsed in a loop.
class EmulatedReg final : public RegTool {
 public:
  EmulatedReg(const platform::Context& ctx,
              const platform::linux_standin::EmulatedRegistry& registry,
              std::unique_ptr<platform::Registry> owned = nullptr)
      : ctx_(ctx), registry_(registry), owned_(std::move(owned)) {}

  Result<ProcessOutput> run(const std::vector<std::string>& args) const override {
    if (args.size() == 4 && args[0] == "export" && args[3] == "/y") {
      return export_key(args[1], args[2]);
    }
    // Three elements at least, or begin + 2 would pass end - 1. {"delete", key, "/v", "Name",
    // "/f"} leaves {"/v", "Name"} here, and {"delete", key, "/f"} leaves nothing.
    if (args.size() >= 3 && args[0] == "delete" && args.back() == "/f") {
      const std::vector<std::string> value(args.begin() + 2, args.end() - 1);
      // nullopt and "" are different requests: the first removes the whole tree, the second only
      // the default value.
      if (value.empty()) return delete_key(args[1], std::nullopt);
      if (value.size() == 1 && value[0] == "/ve") return delete_key(args[1], "");
      if (value.size() == 2 && value[0] == "/v") return delete_key(args[1], value[1]);
    }
    if (args.size() >= 2 && args[0] == "add") return add(args);
    if (args.size() == 2 && args[0] == "import") return import_file(args[1]);
    return failed("Invalid syntax.");
  }

 private:
  Result<ProcessOutput> export_key(const std::string& key, const std::string& file) const {
    auto where = split_key(key);
    if (!where) return failed("Invalid key name.");
    // The bytes are produced in full before the file is written, so a key that cannot be exported
    // leaves no backup file behind.
    auto bytes = registry_.export_reg(where->hive, where->path);
    if (!bytes) return failed(bytes.error());
    if (Status written = ctx_.fs->write_file(file, *bytes); !written) {
      return failed(written.error());
    }
    return ProcessOutput{0, "The operation completed successfully.\r\n", {}};
  }

  Result<ProcessOutput> import_file(const std::string& file) const {
    auto bytes = ctx_.fs->read_file(file);
    if (!bytes) return failed(bytes.error());
    if (Status imported = registry_.import_reg(*bytes); !imported) {
      return failed(imported.error());
    }
    // The success text goes to standard error here, unlike in the other commands, so only the exit
    // code tells success from failure.
    return ProcessOutput{0, {}, "The operation completed successfully.\r\n"};
  }

  Result<ProcessOutput> delete_key(const std::string& key,
                                   std::optional<std::string_view> value) const {
    auto where = split_key(key);
    if (!where) return failed("Invalid key name.");
    Status done = value ? registry_.delete_value(where->hive, where->path, *value)
                        : registry_.delete_tree(where->hive, where->path);
    if (!done) return failed(done.error());
    return ProcessOutput{0, "The operation completed successfully.\r\n", {}};
  }

  // {"add", key, [/v name | /ve], [/t REG_SZ | REG_EXPAND_SZ | REG_DWORD], [/d data], /f}:
  // the key made, and the value set when one is named.
  Result<ProcessOutput> add(const std::vector<std::string>& args) const {
    auto where = split_key(args[1]);
    if (!where) return failed("Invalid key name.");
    std::optional<std::string> name;
    std::string type = "REG_SZ";
    std::string data;
    bool forced = false;
    // Switches come in any order and a repeated one takes its last value. The element after "/v",
    // "/t" or "/d" is consumed unread: {"/d", "/f"} sets the data to "/f" and does not count as
    // forced.
    for (std::size_t i = 2; i < args.size(); ++i) {
      const std::string& a = args[i];
      const bool has_next = i + 1 < args.size();
      if (a == "/f") {
        forced = true;
      } else if (a == "/ve") {
        name = "";
      } else if ((a == "/v" || a == "/t" || a == "/d") && has_next) {
        // emplace() gives name a value before the reference is bound to it; assigning through an
        // empty optional would be undefined.
        std::string& into = a == "/v" ? name.emplace() : a == "/t" ? type : data;
        into = args[++i];
      } else {
        // Also the end for a "/v", "/t" or "/d" that is the last element and has nothing to take.
        return failed("Invalid syntax.");
      }
    }
    // Without /f reg.exe would ask before replacing; nothing here can answer it.
    if (!forced) return failed("Invalid syntax.");
    if (Status made = registry_.create_key(where->hive, where->path); !made) {
      return failed(made.error());
    }
    // Without a name only the key is made, and any type or data given is ignored.
    if (name) {
      platform::RegistryValue value;
      if (type == "REG_SZ" || type == "REG_EXPAND_SZ") {
        value = platform::registry_text_value(
            *name, data, type == "REG_SZ" ? platform::reg_type::sz : platform::reg_type::expand_sz);
      } else if (type == "REG_DWORD") {
        std::uint32_t number = 0;
        const char* end = data.data() + data.size();
        auto [stop, error] = std::from_chars(data.data(), end, number, 10);
        // The whole text must be one decimal number that fits 32 bits: "4294967295" passes,
        // "4294967296" is out of range, and "0x10" stops at the "x" and is refused.
        if (data.empty() || error != std::errc() || stop != end) return failed("Invalid syntax.");
        value = platform::registry_number_value(*name, number);
      } else {
        return failed("Invalid syntax.");
      }
      if (Status set = registry_.set_value(where->hive, where->path, value); !set) {
        return failed(set.error());
      }
    }
    return ProcessOutput{0, "The operation completed successfully.\r\n", {}};
  }

  const platform::Context& ctx_;
  const platform::linux_standin::EmulatedRegistry& registry_;
  // Set when the tool owns its registry, and registry_ then refers to the object held here; null
  // when the caller keeps the registry alive.
  std::unique_ptr<platform::Registry> owned_;
};

// Empty text is not switch-like, so the empty name of the default value gets through.
bool is_switch_like(std::string_view text) {
  return !text.empty() && (text.front() == '/' || text.front() == '-');
}

// Works on code points, not bytes, so a letter of several UTF-8 bytes becomes a single "_".
void append_replaced(std::string& out, std::string_view text) {
  for (char32_t c : chars_to_vec(text)) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    out.push_back(keep ? static_cast<char>(c) : '_');
  }
}

// Decoded lossily, so output that is not valid UTF-8 still gives an error text; the trim drops the
// line end.
std::string output_text(const std::string& bytes) { return trim_unicode(utf8_lossy(bytes)); }

}  // namespace

std::unique_ptr<RegTool> make_reg_exe(const platform::Context& ctx) {
  return std::make_unique<RegExe>(ctx);
}

std::unique_ptr<RegTool> make_emulated_reg(
    const platform::Context& ctx, const platform::linux_standin::EmulatedRegistry& registry) {
  return std::make_unique<EmulatedReg>(ctx, registry);
}

std::unique_ptr<RegTool> make_system_reg_tool(const platform::Context& ctx) {
  std::unique_ptr<platform::Registry> registry = platform::make_system_registry();
  if (const auto* emulated =
          dynamic_cast<const platform::linux_standin::EmulatedRegistry*>(registry.get())) {
    // Moving the unique_ptr hands over ownership without moving the object, so the reference taken
    // from emulated stays valid inside the tool.
    return std::make_unique<EmulatedReg>(ctx, *emulated, std::move(registry));
  }
  return make_reg_exe(ctx);
}

std::string registry_backup_file_name(platform::TimePoint at, std::string_view key,
                                      std::optional<std::string_view> value_name) {
  using namespace std::chrono;
  // floor rounds towards the past, so the time left after taking off the whole days is never
  // negative, even for an instant before the epoch.
  const auto seconds = floor<std::chrono::seconds>(at);
  const auto day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss<std::chrono::seconds> time(seconds - day);
  char stamp[32];
  // The casts match each argument to its format, which a variadic call does not do itself.
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02u-%02ld%02ld%02ld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  std::string name = std::string(stamp) + "-";
  append_replaced(name, key);
  // An empty name still adds the "__", so the default value of HKCU\Soft ends in "HKCU_Soft__.reg"
  // and the whole key in "HKCU_Soft.reg".
  if (value_name) {
    name += "__";
    append_replaced(name, *value_name);
  }
  return name + ".reg";
}

DeleteResult delete_registry_item(const RemovalPorts& ports, const RegTool& reg,
                                  std::string_view key,
                                  std::optional<std::string_view> value_name) {
  const platform::Context& ctx = ports.ctx;
  const std::string given(key);
  // The audit line is written before the text is moved into the result, so both carry the same
  // error.
  auto fail = [&](std::string error) {
    audit_log_append(ctx, ports.locks, "reg-delete", given, 0, false, error);
    return DeleteResult{given, false, std::move(error), 0};
  };

  // reg.exe reads a leading "/" or "-" as one of its switches, and a root key alone
  // would take the whole hive with it; neither is handed on.
  if (is_switch_like(given)) return fail("Registry key must not start with a switch character");
  // split_key strips separators at the end, so "HKLM" and "HKLM\" are both caught. An unknown root
  // is not refused here but goes on to the export, where the tool answers it.
  if (auto where = split_key(given); where && where->path.empty()) {
    return fail("Refusing to delete the root key " + given);
  }
  if (value_name && is_switch_like(*value_name)) {
    return fail("Value name must not start with a switch character");
  }

  const std::string folder = winpath::join(data_dir_or_fallback(ctx), "registry-backups");
  if (Status made = ctx.fs->create_directories(folder); !made) {
    return fail("backup dir: " + made.error());
  }
  const std::string backup =
      winpath::join(folder, registry_backup_file_name(ctx.clock->now(), given, value_name));

  // The whole key is exported even when a single value is to go. "/y" overwrites an existing file
  // without a question that would wait for an answer.
  auto exported = reg.run({"export", given, backup, "/y"});
  // Two separate failures: the tool could not be started, or it ran and returned a non-zero code.
  // Either one must return before the delete vector is built.
  if (!exported) return fail("reg export spawn: " + exported.error());
  if (exported->exit_code != 0) return fail("reg export: " + output_text(exported->err));

  std::vector<std::string> args{"delete", given};
  if (value_name && value_name->empty()) {
    args.emplace_back("/ve");  // "/v" with an empty name is not the default value
  } else if (value_name) {
    args.emplace_back("/v");
    args.emplace_back(*value_name);
  }
  args.emplace_back("/f");
  auto deleted = reg.run(args);
  if (!deleted) return fail("reg delete spawn: " + deleted.error());
  if (deleted->exit_code != 0) return fail("reg delete: " + output_text(deleted->err));

  // Reached only after both runs returned zero.
  audit_log_append(ctx, ports.locks, value_name ? "reg-delete-value" : "reg-delete-key", given, 0,
                   true, std::nullopt);
  const std::string path = value_name ? given + "\\\\" + std::string(*value_name) : given;
  return DeleteResult{path, true, std::nullopt, 0};
}

DeleteResult delete_registry_item(const RemovalPorts& ports, std::string_view key,
                                  std::optional<std::string_view> value_name) {
  const std::unique_ptr<RegTool> reg = make_system_reg_tool(ports.ctx);
  return delete_registry_item(ports, *reg, key, value_name);
}

}  // namespace corvantix::cleanup
