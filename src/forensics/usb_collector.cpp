/*
 * Lists USB devices from the registry in two phases for each tree. gather first copies class keys,
 * instance keys and their values into plain structs while the keys are open; then each class key
 * is parsed once and each of its instances becomes one record for the sink. The storage tree is
 * always read, the generic one only when the query's scope names it. Problems opening a tree turn
 * into warnings, while a sink that wants no more or too many class entries ends the run with the
 * stats gathered so far.
 */
#include "forensics/usb_collector.h"

#include <utility>
#include <vector>

#include "core/text.h"
#include "platform/registry_text.h"

namespace corvantix::forensics {

namespace {

constexpr std::string_view kDeviceKind = "usb-device";

// One place to read: the short text goes into record ids, fields and warnings, the key is the path
// opened below HKEY_LOCAL_MACHINE.
struct UsbTree {
  std::string_view text;
  std::string_view key;
};

constexpr UsbTree kStorageTree = {"USBSTOR", "SYSTEM\\CurrentControlSet\\Enum\\USBSTOR"};
constexpr UsbTree kGenericTree = {"USB", "SYSTEM\\CurrentControlSet\\Enum\\USB"};

// One device instance copied out of the registry; an empty optional means read_usb_value found no
// usable text.
struct Instance {
  std::string name;
  std::optional<std::string> friendly_name, device_desc, mfg, container_id, service;
};

struct ClassEntry {
  std::string key;
  std::vector<Instance> instances;
};

bool is_hex_run(std::string_view run) {
  // An empty run would otherwise pass the loop unchecked and count as hexadecimal.
  if (run.empty()) return false;
  for (char c : run) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string spaces_for_underscores(std::string text) {
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  return text;
}

bool include_generic(const ArtifactQuery& query) {
  // No scope, a scope of another kind or another name all leave the generic tree out.
  if (!query.scope) return false;
  const auto* named = std::get_if<NamedScope>(&*query.scope);
  return named != nullptr && named->id == kIncludeGenericScope;
}

// Everything of one tree, gathered while its keys are open; what cannot be listed or
// opened below the tree key is passed over.
std::vector<ClassEntry> gather(const platform::RegistryKey& tree) {
  std::vector<ClassEntry> entries;
  auto class_names = tree.subkey_names();
  if (!class_names) return entries;
  for (std::string& class_name : *class_names) {
    auto class_key = tree.open(class_name);
    if (!class_key) continue;
    // The name is moved only now, since opening the class key above still needed it.
    ClassEntry entry{std::move(class_name), {}};
    // When the instances cannot be listed, the class entry is still kept with none; it yields no
    // record but counts towards the limit on class entries.
    if (auto instance_names = (*class_key)->subkey_names()) {
      for (std::string& instance_name : *instance_names) {
        auto instance_key = (*class_key)->open(instance_name);
        if (!instance_key) continue;
        const platform::RegistryKey& key = **instance_key;
        entry.instances.push_back({std::move(instance_name), read_usb_value(key, "FriendlyName"),
                                   read_usb_value(key, "DeviceDesc"), read_usb_value(key, "Mfg"),
                                   read_usb_value(key, "ContainerID"),
                                   read_usb_value(key, "Service")});
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Picks the most telling name there is: the friendly name, then the device description, then
// vendor and product from the class key, and last the raw class key. With neither value set,
// vendor "Acme Co" and product "Stick" give "Acme Co Stick"; with the product alone, trimming
// removes the leading space.
std::string display_name(const ClassEntry& entry, const UsbClassKey& parsed,
                         const Instance& instance) {
  if (instance.friendly_name) return *instance.friendly_name;
  if (instance.device_desc) return *instance.device_desc;
  const bool named =
      (parsed.vendor && !parsed.vendor->empty()) || (parsed.product && !parsed.product->empty());
  if (entry.key.find('&') != std::string::npos && named) {
    return trim_unicode(parsed.vendor.value_or("") + " " + parsed.product.value_or(""));
  }
  return entry.key;
}

ArtifactRecord usb_record(std::string_view tree, const ClassEntry& entry, const UsbClassKey& parsed,
                          const Instance& instance) {
  const std::string tree_text(tree);
  ArtifactRecord r;
  // Tree, class key and instance name together tell records apart: the same instance name may
  // occur below different class keys. The parent id leaves the instance out, so all devices of one
  // class key share it.
  r.record_id = "usb:" + tree_text + ":" + entry.key + ":" + instance.name;
  r.artifact_id = kUsbCollectorId;
  r.record_kind = kDeviceKind;
  r.parent_id = "usb-class:" + tree_text + ":" + entry.key;
  r.primary = display_name(entry, parsed, instance);
  r.secondary = tree_text + "\\" + entry.key;
  auto add = [&r](const char* key, FieldValue value, Redaction redaction) {
    r.fields.push_back(ArtifactField{key, std::move(value), redaction});
  };
  auto add_text = [&add](const char* key, const std::optional<std::string>& text,
                         Redaction redaction) {
    // A missing value leaves its field out of the record instead of adding an empty one.
    if (text) add(key, *text, redaction);
  };
  add("tree", tree_text, Redaction::public_value);
  add("classKey", entry.key, Redaction::public_value);
  add_text("vendor", parsed.vendor, Redaction::public_value);
  add_text("product", parsed.product, Redaction::public_value);
  add_text("revision", parsed.revision, Redaction::public_value);
  // The instance key's own name serves as the serial number; the next field tells whether it has
  // the form of a made-up one.
  add("serial", instance.name, Redaction::device_identifier);
  add("syntheticSerial", is_synthetic_serial(instance.name), Redaction::public_value);
  add_text("friendlyName", instance.friendly_name, Redaction::device_identifier);
  add_text("deviceDesc", instance.device_desc, Redaction::public_value);
  add_text("manufacturer", instance.mfg, Redaction::public_value);
  add_text("containerId", instance.container_id, Redaction::device_identifier);
  add_text("service", instance.service, Redaction::public_value);
  return r;
}

}  // namespace

// Skips the text before the first "&" and tests each later part against three prefixes.
// "Disk&Ven_Acme_Co&Prod_Stick&Rev_1.00" gives vendor "Acme Co", product "Stick" and revision
// "1.00". "VID_1234&PID_5678" matches no prefix, so all three stay empty and display_name can fall
// back to the whole key.
UsbClassKey parse_usb_class_key(std::string_view class_key) {
  UsbClassKey parsed;
  const std::size_t first = class_key.find('&');
  if (first == std::string_view::npos) return parsed;
  std::string_view rest = class_key.substr(first + 1);
  for (;;) {
    const std::size_t amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    auto take = [part](std::string_view prefix, std::optional<std::string>& into) {
      // A bare prefix such as "Ven_" has nothing after it and sets no value. The match is
      // case-sensitive, and a repeated prefix overwrites the earlier value.
      if (part.size() > prefix.size() && part.starts_with(prefix)) {
        into = std::string(part.substr(prefix.size()));
      }
    };
    take("Ven_", parsed.vendor);
    take("Prod_", parsed.product);
    take("Rev_", parsed.revision);
    // Tested after the part is taken, so the last part, which no "&" follows, is read too.
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  // Underscores stand for spaces in vendor and product only; the revision is kept as written.
  if (parsed.vendor) parsed.vendor = spaces_for_underscores(std::move(*parsed.vendor));
  if (parsed.product) parsed.product = spaces_for_underscores(std::move(*parsed.product));
  return parsed;
}

bool is_synthetic_serial(std::string_view instance) {
  const std::vector<std::string> runs = split_collect(instance, '&');
  // "7&1a2b3c&0" has three runs and passes; "12AB34CD&0" has two and counts as the device's own
  // number.
  if (runs.size() != 3) return false;
  for (const std::string& run : runs) {
    if (!is_hex_run(run)) return false;
  }
  return true;
}

std::optional<std::string> read_usb_value(const platform::RegistryKey& key, std::string_view name) {
  auto value = key.value(name);
  // The first test catches a failed read, the second a value that does not exist; callers see both
  // as none.
  if (!value || !value->has_value()) return std::nullopt;
  std::optional<std::string> text = platform::registry_value_text(**value);
  if (!text) return std::nullopt;
  // Text without a semicolon is kept whole.
  if (const std::size_t semi = text->rfind(';'); semi != std::string::npos) {
    text->erase(0, semi + 1);
  }
  return text;
}

ReadStats collect_usb_history(const platform::Registry& registry, const CollectContext& context,
                              RecordSink& sink) {
  const RunStart started = run_start();
  ReadStats stats;
  auto finish = [&] { return finished_stats(stats, started); };
  std::vector<UsbTree> trees = {kStorageTree};
  if (include_generic(context.query)) trees.push_back(kGenericTree);
  // Counts over both trees together, so the limit holds for the whole run.
  std::uint64_t class_entries = 0;
  for (const UsbTree& tree : trees) {
    ++stats.scanned_sources;
    std::vector<ClassEntry> gathered;
    {
      auto key = registry.open_key(platform::RegistryHive::local_machine, tree.key);
      if (!key) {
        stats.warnings.push_back(std::string(tree.text) + ": open " + std::string(tree.key) + ": " +
                                 key.error());
        // The other tree is still read when this one cannot be opened.
        continue;
      }
      gathered = gather(**key);
    }  // the tree key is closed before the first record is built
    for (const ClassEntry& entry : gathered) {
      // Entry 2000 is still processed; number 2001 ends the run before a record of it is built.
      if (++class_entries > kUsbMaxClassEntries) {
        stats.warnings.push_back("stopped after " + std::to_string(kUsbMaxClassEntries) +
                                 " class entries");
        stats.truncated = true;
        return finish();
      }
      const UsbClassKey parsed = parse_usb_class_key(entry.key);
      for (const Instance& instance : entry.instances) {
        if (!emit_or_skip(sink, usb_record(tree.text, entry, parsed, instance), stats)) {
          return finish();
        }
      }
    }
  }
  return finish();
}

std::shared_ptr<const ArtifactCollector> make_usb_collector(RegistryHandle registry) {
  return make_registry_collector(kUsbCollectorId, ArtifactCategory::usb_device, false,
                                 std::move(registry), collect_usb_history);
}

}  // namespace corvantix::forensics
