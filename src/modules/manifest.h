#pragma once
// One cleaning module as its "manifest.json" describes it, and the two directions of
// that file: reading a manifest text and writing the form the module list sends.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "modules/engine_rules.h"

namespace corvantix {

enum class EngineKind { json, powershell, registry, duplicates, content, discover };
enum class Safety { safe, review, risky };
enum class CleanLevel { off, safe, all };
enum class GroupBy { source, extension };

// One entry of a scan's "paths": a plain string, or an object with a display group.
struct PathSpec {
  enum class Form { Plain, Detailed };
  Form form = Form::Plain;
  std::string path;  // as written; engines expand it
  std::optional<std::string> group;
  std::optional<std::string> icon;

  bool operator==(const PathSpec&) const = default;
};

struct ScanSpec {
  std::vector<PathSpec> paths;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  std::optional<std::uint32_t> older_than_days;
  std::optional<std::uint64_t> min_size_bytes;
  std::optional<bool> recursive;  // empty: the engine's default
  GroupBy group_by = GroupBy::source;

  bool operator==(const ScanSpec&) const = default;
};

// When a module applies at all; every member that is set must hold.
struct WhenSpec {
  std::optional<std::string> path_exists;
  std::optional<std::string> registry_key;
  std::optional<std::string> process_running;

  bool operator==(const WhenSpec&) const = default;
};

struct ModuleAction {
  std::string id;
  std::string label;
  std::optional<std::string> description;
  CleanLevel default_clean = CleanLevel::off;

  bool operator==(const ModuleAction&) const = default;
};

struct Manifest {
  std::string id;
  std::string name;
  std::string category;
  std::optional<std::string> icon;
  std::optional<std::string> description;
  Safety safety = Safety::safe;
  EngineKind engine = EngineKind::json;
  ScanSpec scan;
  std::optional<RegistryRule> registry;
  std::optional<DuplicatesRule> duplicates;
  std::optional<ContentRule> content;
  std::optional<DiscoverRule> discover;
  std::optional<WhenSpec> when;
  // A file name in the module folder, or the script text itself.
  std::optional<std::string> script;
  std::vector<ModuleAction> actions;
  // Set by the catalogue from the folder the module came from, whatever the file says.
  bool builtin = false;
  // The folder that held "manifest.json"; only in memory, never read or written.
  std::optional<std::string> module_dir;

  bool operator==(const Manifest&) const = default;
};

// Reads one manifest text. Failures name the first problem and end in
// " at line L column C".
Result<Manifest> parse_manifest(std::string_view text);

// The compact JSON object of one manifest, every key present (null for what is absent).
std::string serialize_manifest(const Manifest& manifest);

// The module list as the listing commands answer it: a compact JSON array.
std::string serialize_manifest_list(const std::vector<Manifest>& manifests);

}  // namespace corvantix
