#pragma once
// The USB device history "usb-history": the device instances Windows keeps below
// HKLM\SYSTEM\CurrentControlSet\Enum\USBSTOR (and below ...\Enum\USB with the named
// scope "include-generic"), one "usb-device" record each with the vendor, product and
// revision parsed from the class key, five values of the instance key and whether its
// serial number is one Windows made up. Records carry no time. It only reads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "forensics/collector.h"
#include "forensics/collector_support.h"

namespace corvantix::forensics {

inline constexpr std::string_view kUsbCollectorId = "usb-history";
inline constexpr std::string_view kIncludeGenericScope = "include-generic";
inline constexpr std::uint64_t kUsbMaxClassEntries = 2000;

// The parts of a class key such as "Disk&Ven_Acme_Co&Prod_Stick&Rev_1.00".
struct UsbClassKey {
  std::optional<std::string> vendor;
  std::optional<std::string> product;
  std::optional<std::string> revision;
  friend bool operator==(const UsbClassKey&, const UsbClassKey&) = default;
};

UsbClassKey parse_usb_class_key(std::string_view class_key);

// Three "&"-separated runs of hexadecimal digits ("7&1a2b3c&0"): an id Windows made.
bool is_synthetic_serial(std::string_view instance);

// A string value's text; of an indirect string ("@disk.inf,%x%;Disk drive") only what
// follows the last ";". None for a missing value, another type or a read failure.
std::optional<std::string> read_usb_value(const platform::RegistryKey& key, std::string_view name);

// Never fails: a tree that cannot be opened is a warning.
ReadStats collect_usb_history(const platform::Registry& registry, const CollectContext& context,
                              RecordSink& sink);

// `registry` null: the system's registry.
std::shared_ptr<const ArtifactCollector> make_usb_collector(RegistryHandle registry = {});

}  // namespace corvantix::forensics
