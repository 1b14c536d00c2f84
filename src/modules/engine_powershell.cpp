/*
 * Runs a module's script in a PowerShell process and turns what it prints into scan items. A run
 * stages the script as a file, starts the interpreter on it, decodes standard output as JSON and
 * checks the decoded items one by one, in that order, with each step using what the one before it
 * left. The decoding goes through wire types private to this code, so that the looser date format
 * of scripts stays out of the public item. A failed step yields an empty list instead of an error
 * to the caller, and the surviving items are sorted and summed at the end.
 */
#include "modules/engine_powershell.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "core/text.h"
#include "core/winpath.h"
#include "modules/expand_path.h"
#include "modules/scan_hooks.h"
#include "platform/random.h"
#include "settings/global_ignore_paths.h"
#include "wire/json.h"
#include "wire/record.h"
#include "wire/time_text.h"

namespace corvantix {

namespace {

// A date and time as scripts print it: RFC 3339, or the offset written as the word UTC.
struct ScriptTime {
  wire::TimePoint at;
};

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Trailing blanks are cut first so that the suffix test sees the last word. "2024-05-01T10:00:00
// UTC" becomes "2024-05-01T10:00:00Z"; text without the suffix goes to the parser as it stands,
// which alone decides whether it is valid.
Result<wire::TimePoint> parse_script_time(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  std::string normal(text);
  if (text.size() >= 3 && eq_ignore_ascii_case(text.substr(text.size() - 3), "UTC")) {
    text.remove_suffix(3);
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    normal = std::string(text) + "Z";
  }
  return wire::parse_time(normal);
}

// The item as it travels: every member after the path may be left out, also at the end
// of the array form.
struct RawItemWire {
  std::string path;
  std::uint64_t size = 0;
  std::optional<ScriptTime> last_accessed;
  std::optional<ScriptTime> last_modified;
  std::optional<std::string> group;
  std::optional<std::string> group_icon;
  std::optional<ItemKind> kind;
  std::optional<std::string> value_name;
  std::optional<wire::RawValue> meta;
};

}  // namespace

namespace wire {

// Lets the JSON reader fill the optional time members directly. A string that does not parse fails
// the decoding of its item with the time parser's own message.
template <>
struct Codec<ScriptTime> {
  static bool decode(const Json& v, ScriptTime& out, DecodeError& err) {
    if (!v.is_string()) return detail::fail_type(v, "a formatted date and time string", err);
    Result<TimePoint> parsed = parse_script_time(v.get_ref<const std::string&>());
    if (!parsed) {
      err.message = parsed.error();
      return false;
    }
    out.at = *parsed;
    return true;
  }
  static void encode(const ScriptTime& v, Sink& sink) { sink.string(format_time_z(v.at)); }
};

// The tuple order is also the order of values in an item's array form, so moving or inserting a
// field changes what existing scripts mean; a new one belongs at the end.
template <>
struct Record<RawItemWire> {
  static constexpr std::string_view name = "RawItem";
  static constexpr auto fields = std::make_tuple(
      field("path", &RawItemWire::path), defaulted_field("size", &RawItemWire::size),
      defaulted_field("lastAccessed", &RawItemWire::last_accessed),
      defaulted_field("lastModified", &RawItemWire::last_modified),
      defaulted_field("group", &RawItemWire::group),
      defaulted_field("groupIcon", &RawItemWire::group_icon),
      defaulted_field("kind", &RawItemWire::kind),
      defaulted_field("valueName", &RawItemWire::value_name),
      defaulted_field("meta", &RawItemWire::meta));
  // The script's format allows each key once, an unknown one included.
  static constexpr bool refuse_repeated_keys = true;
};

}  // namespace wire

namespace {

// Takes the wire item by value so that its strings can be moved out. Members that were left out
// stay empty here; the defaults from the manifest are filled in later by check.
RawItem from_wire(RawItemWire w) {
  RawItem item;
  item.path = std::move(w.path);
  item.size = w.size;
  if (w.last_accessed) item.last_accessed = w.last_accessed->at;
  if (w.last_modified) item.last_modified = w.last_modified->at;
  item.group = std::move(w.group);
  item.group_icon = std::move(w.group_icon);
  item.kind = w.kind;
  item.value_name = std::move(w.value_name);
  item.meta = std::move(w.meta);
  return item;
}

// Builds the complete line first, so that the callback or standard error receives it in one piece
// with its line feed.
void write_line(const PowerShellModuleOptions& options, std::string_view message) {
  std::string line = "[corvantix] ";
  line.append(message);
  line.push_back('\n');
  if (options.diagnostic) {
    options.diagnostic(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The module id as one piece of a file name: a separator or a character Windows refuses
// in names would otherwise place the temporary script outside the temporary folder.
std::string file_name_piece(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  for (char c : id) {
    // Where char is signed, the bytes of a non-ASCII UTF-8 letter are negative and would pass for
    // control characters; as unsigned values they are 0x80 or more and are kept. "a/b:c" becomes
    // "a-b-c".
    const auto u = static_cast<unsigned char>(c);
    const bool refused = u < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' ||
                         c == '"' || c == '<' || c == '>' || c == '|';
    out.push_back(refused ? '-' : c);
  }
  return out;
}

// The root's components must lead the item's, compared exactly.
bool lies_within(const std::vector<std::string>& item, const std::vector<std::string>& root) {
  // A root with more components cannot contain the item. Equal lengths are allowed, so the root
  // itself counts as within. Comparing whole components keeps "C:\Data2" out of "C:\Data", which a
  // plain text prefix would let in.
  if (root.size() > item.size()) return false;
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (item[i] != root[i]) return false;
  }
  return true;
}

std::string trim_line_ends(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// One execution of one script: stage must have returned true before run is called, because run
// passes on the path that stage chose. The context, manifest and options are held by reference and
// must outlive the object.
class PowerShellRun {
 public:
  PowerShellRun(const platform::Context& ctx, const Manifest& manifest,
                const PowerShellModuleOptions& options)
      : ctx_(ctx), manifest_(manifest), options_(options) {}

  ~PowerShellRun() {
    // Only a script written by stage is deleted; a file that belongs to the module's own folder is
    // left alone. A failed removal is ignored, since a destructor has no one to report it to.
    if (temporary_) (void)ctx_.fs->remove_file(script_path_);
  }
  // A copy would share the path and the flag, and the first destructor to run would delete the
  // script the other still needs.
  PowerShellRun(const PowerShellRun&) = delete;
  PowerShellRun& operator=(const PowerShellRun&) = delete;

  // The script file to run, written out first when the script is given as text.
  bool stage(const std::string& script) {
    // The manifest's script member is either a file name or the script text itself, and this
    // lookup tells them apart: if it names a file in the module's folder, that file is run in
    // place. Otherwise, a failed lookup included, the text is treated as the script.
    if (manifest_.module_dir) {
      std::string joined = winpath::join(*manifest_.module_dir, script);
      auto info = ctx_.fs->stat(joined);
      if (info && !info->is_dir) {
        script_path_ = std::move(joined);
        return true;
      }
    }
    auto temp = ctx_.folders->path(platform::KnownFolder::Temp);
    if (!temp || temp->empty()) {
      fail_stage("the temporary folder is not known");
      return false;
    }
    // The random part keeps two runs of the same module from writing to one file. PowerShell
    // expects the ".ps1" ending for a script passed with -File.
    std::string path = winpath::join(*temp, "corvantix-ps-" + file_name_piece(manifest_.id) + "-" +
                                                platform::uuid_v4(*ctx_.random) + ".ps1");
    if (Status written = ctx_.fs->write_file(path, script); !written) {
      fail_stage(written.error());
      return false;
    }
    script_path_ = std::move(path);
    // Set only after the write succeeded, so the destructor removes nothing that this run did not
    // write.
    temporary_ = true;
    return true;
  }

  // Starts the staged script and waits for its output. A failed start, a non-zero exit code and
  // unreadable JSON each write one diagnostic and give an empty list.
  std::vector<ScanItem> run(const std::optional<std::string>& action_id) {
    platform::ProcessSpec spec;
    spec.program = options_.locate_interpreter
                       ? options_.locate_interpreter(ctx_)
                       : choose_module_powershell(ctx_, ctx_.env->get("PATH"));
    // -File has to be the last of PowerShell's own options: whatever follows the script path is
    // handed to the script, which is how -Action below reaches it. -NonInteractive makes a prompt
    // fail instead of waiting for an answer that nobody can give.
    spec.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                 "Bypass",     "-File",           script_path_};
    if (action_id) {
      spec.args.push_back("-Action");
      spec.args.push_back(*action_id);
      spec.env.emplace_back("CORVANTIX_ACTION_ID", *action_id);
    }
    Result<platform::ProcessOutput> output = ctx_.processes->run(spec);
    if (!output) {
      write_line(options_, "PS spawn failed for " + manifest_.id + ": " + output.error());
      return {};
    }
    // A script that fails after printing items loses them all, because its list may be incomplete.
    // Its error text may be in another encoding, hence the lossy conversion, and its line ends are
    // trimmed as write_line adds one.
    if (output->exit_code != 0) {
      write_line(options_, "PS module " + manifest_.id + " exited " +
                               exit_status_text(output->exit_code) + ": " +
                               trim_line_ends(utf8_lossy(output->err)));
      return {};
    }
    Result<std::vector<RawItem>> raw = parse_script_output(output->out);
    if (!raw) {
      write_line(options_, "PS module " + manifest_.id + " JSON parse error: " + raw.error());
      return {};
    }
    return check(std::move(*raw));
  }

 private:
  void fail_stage(const std::string& error) {
    write_line(options_, "PS module " + manifest_.id + " failed to stage inline script: " + error);
  }

  // The module's scan paths as component lists, in canonical form to match the canonical item
  // paths they are compared with. A root that cannot be made canonical stays in the list in its
  // expanded form; dropping it could leave the list empty, which check reads as no restriction.
  std::vector<std::vector<std::string>> roots() const {
    std::vector<std::vector<std::string>> out;
    for (const PathSpec& spec : manifest_.scan.paths) {
      std::string expanded = expand_path(ctx_, spec.path);
      Result<std::string> canonical = ctx_.fs->canonical(expanded);
      out.push_back(winpath::components(canonical ? *canonical : expanded));
    }
    return out;
  }

  // Filters the decoded items and fills in their defaults, keeping the script's order. The roots
  // are resolved once, before the loop, as each one costs file system calls.
  std::vector<ScanItem> check(std::vector<RawItem> raw) {
    const auto module_roots = roots();
    std::vector<ScanItem> items;
    for (RawItem& r : raw) {
      const ItemKind kind = r.kind.value_or(ItemKind::file);
      // The other kinds name registry entries, devices or firewall rules, for which a file system
      // lookup makes no sense, so they skip all the path tests.
      if (kind == ItemKind::file) {
        Result<std::string> canonical = ctx_.fs->canonical(r.path);
        if (!canonical) {
          write_line(options_, "PS module " + manifest_.id +
                                   " dropping path (canonicalize failed: " + canonical.error() +
                                   "): " + r.path);
          continue;
        }
        // A module without scan paths has no roots to be held to. With several roots, lying within
        // one of them is enough; an item outside them is dropped without a diagnostic.
        if (!module_roots.empty()) {
          const auto parts = winpath::components(*canonical);
          bool inside = false;
          for (const auto& root : module_roots) inside = inside || lies_within(parts, root);
          if (!inside) continue;
        }
        if (settings::is_globally_ignored(r.path)) continue;
      }
      ScanItem item;
      item.id = platform::uuid_v4(*ctx_.random);
      // The item keeps the spelling the script printed; the canonical form serves only the root
      // comparison.
      item.path = std::move(r.path);
      item.size = r.size;
      item.last_accessed = r.last_accessed;
      item.last_modified = r.last_modified;
      // Only a missing group falls back to the module's name; an empty string from the script is
      // kept.
      item.group = r.group ? std::move(*r.group) : manifest_.name;
      item.group_icon = r.group_icon ? std::move(r.group_icon) : manifest_.icon;
      item.kind = kind;
      item.value_name = std::move(r.value_name);
      item.meta = r.meta ? std::move(*r.meta) : wire::RawValue(wire::Json::object());
      items.push_back(std::move(item));
    }
    return items;
  }

  const platform::Context& ctx_;
  const Manifest& manifest_;
  const PowerShellModuleOptions& options_;
  std::string script_path_;
  bool temporary_ = false;
};

}  // namespace

// The list form is tried first, then the single item, because PowerShell's ConvertTo-Json prints a
// lone piped object without brackets. One item in array form, such as ["C:\\a", 5], fails as a
// list since its first element is a string, and is then read as an item. When both fail, the error
// returned is that of the single-item attempt, even if the output was a list with one bad entry.
Result<std::vector<RawItem>> parse_script_output(std::string_view stdout_bytes) {
  // The mark has to go before the JSON reader sees the text.
  if (stdout_bytes.size() >= 3 && stdout_bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    stdout_bytes.remove_prefix(3);
  }
  if (!is_valid_utf8(stdout_bytes)) return std::vector<RawItem>{};
  const std::string text = trim_unicode(stdout_bytes);
  if (text.empty()) return std::vector<RawItem>{};
  if (auto list = wire::decode_text<std::vector<RawItemWire>>(text)) {
    std::vector<RawItem> out;
    out.reserve(list->size());
    for (RawItemWire& w : *list) out.push_back(from_wire(std::move(w)));
    return out;
  }
  auto one = wire::decode_text<RawItemWire>(text);
  if (!one) return std::move(one).take_error();
  std::vector<RawItem> out;
  out.push_back(from_wire(std::move(*one)));
  return out;
}

// A quote only toggles the state and is not copied, so the text "C:\a;b";bin;C:\c gives C:\a;b and
// C:\c: the quoted semicolon does not split, and the relative bin is left out.
std::vector<std::string> absolute_path_entries(std::string_view path_variable) {
  std::vector<std::string> out;
  std::string entry;
  bool quoted = false;
  auto flush = [&] {
    if (!entry.empty() && winpath::is_absolute(entry)) out.push_back(entry);
    entry.clear();
  };
  for (char c : path_variable) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      flush();
    } else {
      entry.push_back(c);
    }
  }
  // The last entry has no semicolon after it.
  flush();
  return out;
}

// A candidate only has to exist; the first folder that has one wins. An unset PATH goes straight
// to the system's Windows PowerShell.
std::string choose_module_powershell(const platform::Context& ctx,
                                     const std::optional<std::string>& path_variable) {
  if (path_variable) {
    for (const std::string& folder : absolute_path_entries(*path_variable)) {
      std::string candidate = winpath::join(folder, "pwsh.exe");
      if (ctx.fs->exists(candidate)) return candidate;
    }
  }
  return ctx.processes->system_program("WindowsPowerShell\\v1.0\\powershell.exe");
}

std::string exit_status_text(int exit_code) {
  // Windows reports crashes as codes with the top bit set, which are negative as int: -1073741819
  // becomes 0xc0000005. Smaller codes stay decimal.
  const auto code = static_cast<std::uint32_t>(exit_code);
  if ((code & 0x80000000u) == 0) return "exit code: " + std::to_string(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(code));
  return std::string("exit code: ") + hex;
}

ScanResult run_powershell_module(const platform::Context& ctx, const Manifest& manifest,
                                 const std::optional<std::string>& action_id,
                                 const PowerShellModuleOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  ScanResult result;
  result.module_id = manifest.id;
  result.module_name = manifest.name;
  // Moves the result out, so it must be the last use of it on every path.
  auto finish = [&] {
    result.elapsed_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
    return std::move(result);
  };
  if (!manifest.script || trim_unicode(*manifest.script).empty()) return finish();
  if (is_scan_cancelled()) return finish();
  {
    PowerShellRun run(ctx, manifest, options);
    if (!run.stage(*manifest.script)) return finish();
    result.items = run.run(action_id);
  }  // the temporary script is removed here, whatever the outcome
  sort_largest_first(result.items);
  // Summed after the checks, so dropped items do not count.
  for (const ScanItem& item : result.items) result.total_size += item.size;
  return finish();
}

}  // namespace corvantix
