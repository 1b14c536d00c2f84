/*
 * Keeps each key's sub-keys in a sorted vector and looks names up by a linear scan that ignores
 * ASCII case. Insertion keeps the order by finding the place first, so listing needs no sort. Path
 * splitting works apart from the tree and yields the names a caller can follow one find_subkey at
 * a time.
 */
#include "platform/linux/registry_tree.h"

#include <algorithm>
#include <cerrno>

#include "core/text.h"
#include "platform/linux/os_error.h"

namespace corvantix::platform::linux_standin {

namespace {

// Windows keeps sub-keys sorted by their upper-cased names; ties (names that differ
// only outside ASCII folding) by bytes.
bool sorts_before(std::string_view a, std::string_view b) {
  const std::string ua = ascii_upper(a);
  const std::string ub = ascii_upper(b);
  // Upper-casing matters for characters between the cases: "ab" precedes "a_" because 'B' (0x42)
  // is below '_' (0x5F), though 'b' (0x62) is above it.
  if (ua != ub) return ua < ub;
  return a < b;
}

}  // namespace

RegistryNode* RegistryNode::find_subkey(std::string_view child) const {
  for (const auto& key : subkeys) {
    if (eq_ignore_ascii_case(key->name, child)) return key.get();
  }
  return nullptr;
}

// The pointer goes into the vector itself, so adding or erasing values can invalidate it.
RegistryValue* RegistryNode::find_value(std::string_view value_name) {
  for (RegistryValue& v : values) {
    if (eq_ignore_ascii_case(v.name, value_name)) return &v;
  }
  return nullptr;
}

const RegistryValue* RegistryNode::find_value(std::string_view value_name) const {
  return const_cast<RegistryNode*>(this)->find_value(value_name);
}

RegistryNode& RegistryNode::add_subkey(std::string child, std::uint64_t stamp) {
  auto node = std::make_unique<RegistryNode>();
  node->name = std::move(child);
  node->last_write = stamp;
  auto at = std::find_if(subkeys.begin(), subkeys.end(), [&](const auto& existing) {
    return sorts_before(node->name, existing->name);
  });
  // The returned reference survives later insertions, since the vector moves only the owning
  // pointers.
  return **subkeys.insert(at, std::move(node));
}

bool RegistryNode::remove_subkey(std::string_view child) {
  auto at = std::find_if(subkeys.begin(), subkeys.end(), [&](const auto& existing) {
    return eq_ignore_ascii_case(existing->name, child);
  });
  if (at == subkeys.end()) return false;
  subkeys.erase(at);
  return true;
}

Result<std::vector<std::string>> split_registry_path(std::string_view path) {
  std::vector<std::string> names;
  if (path.empty()) return names;
  if (path.back() == '\\') path.remove_suffix(1);
  for (std::string& name : split_collect(path, '\\')) {
    if (name.empty()) return os_error(EINVAL);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace corvantix::platform::linux_standin
