/*
 * Ties the manifest types to their JSON names through template specializations, which the wire
 * code selects by type at compile time. Enums list a word for each value, regular records list
 * pairs of key and member pointer, and PathSpec and ScanSpec declare codecs that are written out
 * in manifest.cpp. The Manifest record at the end joins them, as its members are of the types
 * mapped before it. A unit that converts one of these types has to see its specialization before
 * the first use, so it should include this header rather than declare its own.
 */
#pragma once
// The JSON mapping of the manifest records, for every unit that reads or writes them
// (the manifest file, the module list, pipeline steps that carry a clean level).
#include <string_view>
#include <tuple>

#include "modules/manifest.h"
#include "wire/record.h"

namespace corvantix::wire {

// The table is separate from the enum's definition: a new engine needs a row here as well, and the
// table itself gives no compile error when one is absent.
template <>
struct Enum<EngineKind> {
  static constexpr std::string_view name = "EngineKind";
  static constexpr EnumName<EngineKind> values[] = {
      {EngineKind::json, "json"},         {EngineKind::powershell, "powershell"},
      {EngineKind::registry, "registry"}, {EngineKind::duplicates, "duplicates"},
      {EngineKind::content, "content"},   {EngineKind::discover, "discover"},
  };
};

// These words are part of the file format, so renaming an enumerator is harmless while changing
// its string breaks existing manifests.
template <>
struct Enum<Safety> {
  static constexpr std::string_view name = "Safety";
  static constexpr EnumName<Safety> values[] = {
      {Safety::safe, "safe"}, {Safety::review, "review"}, {Safety::risky, "risky"}};
};

// "safe" is also a word of Safety; the two do not clash because each table belongs to its own enum
// type.
template <>
struct Enum<CleanLevel> {
  static constexpr std::string_view name = "CleanLevel";
  static constexpr EnumName<CleanLevel> values[] = {
      {CleanLevel::off, "off"}, {CleanLevel::safe, "safe"}, {CleanLevel::all, "all"}};
};

// Used by the hand-written ScanSpec codec, which passes the "groupBy" member to the codec of this
// enum.
template <>
struct Enum<GroupBy> {
  static constexpr std::string_view name = "GroupBy";
  static constexpr EnumName<GroupBy> values[] = {{GroupBy::source, "source"},
                                                 {GroupBy::extension, "extension"}};
};

// A plain string or a `Detailed` object; anything else is one message without the
// inner reason.
template <>
struct Codec<PathSpec> {
  static bool decode(const Json& v, PathSpec& out, DecodeError& err);
  static void encode(const PathSpec& v, Sink& sink);
};

// Two spellings are read for three of its keys, so it is decoded by hand; a member
// given under both spellings is a duplicate of the row's first key.
template <>
struct Codec<ScanSpec> {
  static bool decode(const Json& v, ScanSpec& out, DecodeError& err);
  static void encode(const ScanSpec& v, Sink& sink);
};

// The keys here are camelCase only. The second spellings that a scan block accepts come from its
// own key table and do not extend to this record.
template <>
struct Record<WhenSpec> {
  static constexpr std::string_view name = "WhenSpec";
  static constexpr auto fields = std::make_tuple(
      field("pathExists", &WhenSpec::path_exists), field("registryKey", &WhenSpec::registry_key),
      field("processRunning", &WhenSpec::process_running));
};

// `default_clean` starts as CleanLevel::off in the struct, so an action built without a level
// cleans nothing by default.
template <>
struct Record<ModuleAction> {
  static constexpr std::string_view name = "ModuleAction";
  static constexpr auto fields =
      std::make_tuple(field("id", &ModuleAction::id), field("label", &ModuleAction::label),
                      field("description", &ModuleAction::description),
                      defaulted_field("defaultClean", &ModuleAction::default_clean));
};

// `recursive` is a plain bool that starts as false, whereas `return_keys` is optional so that "not
// given" stays distinct from an explicit false and the engine can apply its own default.
template <>
struct Record<RegistryRule> {
  static constexpr std::string_view name = "RegistryRule";
  static constexpr auto fields =
      std::make_tuple(field("hive", &RegistryRule::hive), field("keyPath", &RegistryRule::key_path),
                      defaulted_field("recursive", &RegistryRule::recursive),
                      field("maxDepth", &RegistryRule::max_depth),
                      field("valueNamePattern", &RegistryRule::value_name_pattern),
                      field("valueDataPattern", &RegistryRule::value_data_pattern),
                      field("olderThanDays", &RegistryRule::older_than_days),
                      field("returnKeys", &RegistryRule::return_keys));
};

// `paths` is listed with field() but both filters with defaulted_field(), the same split as in
// ContentRule. Moving a member from one to the other changes how the wire code treats it, so keep
// the two records alike.
template <>
struct Record<DuplicatesRule> {
  static constexpr std::string_view name = "DuplicatesRule";
  static constexpr auto fields = std::make_tuple(
      field("paths", &DuplicatesRule::paths), defaulted_field("include", &DuplicatesRule::include),
      defaulted_field("exclude", &DuplicatesRule::exclude),
      field("minSizeBytes", &DuplicatesRule::min_size_bytes),
      field("maxFiles", &DuplicatesRule::max_files));
};

// `max_file_bytes` is a 64-bit number and `max_files` a 32-bit one, so a file count above
// 4294967295 does not fit.
template <>
struct Record<ContentRule> {
  static constexpr std::string_view name = "ContentRule";
  static constexpr auto fields = std::make_tuple(
      field("paths", &ContentRule::paths), defaulted_field("include", &ContentRule::include),
      defaulted_field("exclude", &ContentRule::exclude), field("pattern", &ContentRule::pattern),
      field("maxFileBytes", &ContentRule::max_file_bytes),
      field("maxFiles", &ContentRule::max_files));
};

// DiscoverRule holds this type as the value of its `overrides` map. The specialization stays ahead
// of that record so that it is declared before anything there could need it.
template <>
struct Record<DiscoverOverride> {
  static constexpr std::string_view name = "DiscoverOverride";
  static constexpr auto fields = std::make_tuple(field("label", &DiscoverOverride::label),
                                                 field("icon", &DiscoverOverride::icon));
};

// Unlike the `paths` of the other two file rules, `roots` is a defaulted field. The map keeps one
// override per folder name and sorts by that name in memory, so the order in the file is not
// preserved.
template <>
struct Record<DiscoverRule> {
  static constexpr std::string_view name = "DiscoverRule";
  static constexpr auto fields = std::make_tuple(
      defaulted_field("roots", &DiscoverRule::roots), field("maxDepth", &DiscoverRule::max_depth),
      defaulted_field("cacheNames", &DiscoverRule::cache_names),
      defaulted_field("denySegments", &DiscoverRule::deny_segments),
      field("minSizeBytes", &DiscoverRule::min_size_bytes),
      defaulted_field("overrides", &DiscoverRule::overrides));
};

// Only members listed here take part in the JSON. `module_dir` is not among them, yet the struct's
// operator== compares it, so a manifest that has it set does not equal its own copy after writing
// and reading. A member added to the struct needs a row here too, or it is dropped without an
// error. `builtin` is listed and can therefore come from the file, which is why the catalogue has
// to set it after parsing and not before.
template <>
struct Record<Manifest> {
  static constexpr std::string_view name = "Manifest";
  static constexpr auto fields = std::make_tuple(
      field("id", &Manifest::id), field("name", &Manifest::name),
      defaulted_field("category", &Manifest::category), field("icon", &Manifest::icon),
      field("description", &Manifest::description), defaulted_field("safety", &Manifest::safety),
      field("engine", &Manifest::engine), defaulted_field("scan", &Manifest::scan),
      field("registry", &Manifest::registry), field("duplicates", &Manifest::duplicates),
      field("content", &Manifest::content), field("discover", &Manifest::discover),
      field("when", &Manifest::when), field("script", &Manifest::script),
      defaulted_field("actions", &Manifest::actions),
      defaulted_field("builtin", &Manifest::builtin));
};

}  // namespace corvantix::wire
