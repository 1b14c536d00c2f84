// The emulated registry on disk: "<root>/registry/<HIVE>.json" per hive, each write
// done as load, change, save to a temporary file and rename, under an exclusive lock
// on "<root>/registry/registry.lock" so that processes sharing the root see whole
// states only.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "core/text.h"
#include "platform/linux/os_error.h"
#include "platform/linux/registry_tree.h"
#include "platform/linux/standin.h"

namespace corvantix::platform {

namespace linux_standin {

namespace {

using Json = nlohmann::json;

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;

// Rounds down, so a time before 1970 falls in the tick that contains it; a plain cast would round
// it toward zero. 1970-01-01 itself gives 116444736000000000.
std::uint64_t ticks_from_time(RegistryTime t) {
  return static_cast<std::uint64_t>(std::chrono::floor<Ticks>(t.time_since_epoch()).count() +
                                    kUnixEpochTicks);
}

// Zero stands for no known time. A tick count that RegistryTime could not hold gives nothing as
// well, in place of an overflowed time.
std::optional<RegistryTime> time_from_ticks(std::uint64_t ticks) {
  if (ticks == 0) return std::nullopt;
  using Duration = RegistryTime::duration;
  constexpr std::int64_t per_tick = std::chrono::duration_cast<Duration>(Ticks(1)).count();
  // The most ticks that can be multiplied by per_tick within 64 bits. If the clock counts
  // nanoseconds, per_tick is 100 and the limit is about 292 years on either side of 1970.
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / per_tick;
  // Tested before the signed cast, which would turn such a number negative.
  if (ticks > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  const std::int64_t since_unix = static_cast<std::int64_t>(ticks) - kUnixEpochTicks;
  if (since_unix > limit || since_unix < -limit) return std::nullopt;
  return RegistryTime(std::chrono::duration_cast<Duration>(Ticks(since_unix)));
}

// Value data may be any bytes, while a JSON string has to be valid UTF-8, so the data is stored as
// two lowercase digits per byte.
std::string to_hex(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

// Accepts just what to_hex writes. An odd length or an uppercase digit gives nothing, and
// node_from_json then rejects the node.
std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]);
    const int lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

Json node_to_json(const RegistryNode& node) {
  Json values = Json::array();
  for (const RegistryValue& v : node.values) {
    // A braced list of pairs that each begin with a string becomes a JSON object, not an array.
    values.push_back({{"name", v.name}, {"type", v.type}, {"data", to_hex(v.data)}});
  }
  Json keys = Json::array();
  for (const auto& sub : node.subkeys) keys.push_back(node_to_json(*sub));
  return {{"name", node.name},
          {"lastWrite", node.last_write},
          {"values", std::move(values)},
          {"keys", std::move(keys)}};
}

// Fails at the first member that is missing or has the wrong type. The node may be partly filled
// by then, so the caller has to discard it.
bool node_from_json(const Json& j, RegistryNode& node) {
  if (!j.is_object()) return false;
  auto name = j.find("name");
  auto last = j.find("lastWrite");
  auto values = j.find("values");
  auto keys = j.find("keys");
  // The unsigned test also refuses negative and fractional numbers, so the conversions below
  // cannot wrap or cut them.
  if (name == j.end() || !name->is_string() || last == j.end() || !last->is_number_unsigned() ||
      values == j.end() || !values->is_array() || keys == j.end() || !keys->is_array()) {
    return false;
  }
  node.name = name->get<std::string>();
  node.last_write = last->get<std::uint64_t>();
  for (const Json& v : *values) {
    if (!v.is_object()) return false;
    auto vn = v.find("name");
    auto vt = v.find("type");
    auto vd = v.find("data");
    if (vn == v.end() || !vn->is_string() || vt == v.end() || !vt->is_number_unsigned() ||
        vd == v.end() || !vd->is_string()) {
      return false;
    }
    auto data = from_hex(vd->get<std::string>());
    // Read at 64 bits so that a type too large for 32 is refused and not silently shortened.
    const auto type = vt->get<std::uint64_t>();
    if (!data || type > std::numeric_limits<std::uint32_t>::max()) return false;
    node.values.push_back({vn->get<std::string>(), static_cast<std::uint32_t>(type), *data});
  }
  // Sub-keys are stored in their listing order already.
  for (const Json& k : *keys) {
    auto sub = std::make_unique<RegistryNode>();
    if (!node_from_json(k, *sub)) return false;
    node.subkeys.push_back(std::move(sub));
  }
  return true;
}

// Closes the descriptor on every way out of a scope, and skips the negative one of a failed open.
// A copy would close the same descriptor twice, so it is used as a local only.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

class RegistryFiles {
 public:
  explicit RegistryFiles(std::string host_root) : dir_(std::move(host_root) + "/registry") {}

  std::string hive_file(RegistryHive hive) const {
    return dir_ + "/" + std::string(hive_short_name(hive)) + ".json";
  }

  // A hive never written is an empty root key.
  Result<std::unique_ptr<RegistryNode>> load(RegistryHive hive) const {
    auto root = std::make_unique<RegistryNode>();
    // Reading takes no lock: save puts a new file in place by rename, so this descriptor sees
    // either the old contents or the new, never a mixture.
    FileCloser f{::open(hive_file(hive).c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
      if (errno == ENOENT) return root;
      return last_os_error();
    }
    std::string text;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
    // With exceptions off, broken text gives a discarded value, so bad syntax and a wrong
    // structure end in the same error.
    const Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !node_from_json(j, *root)) {
      return make_error("the emulated registry file " + hive_file(hive) + " is damaged");
    }
    return root;
  }

  // Must run under the lock that update holds: the temporary name is fixed, and two writers at
  // once would write into the same file.
  Status save(RegistryHive hive, const RegistryNode& root) const {
    const std::string final_path = hive_file(hive);
    const std::string temp_path = final_path + ".tmp";
    const std::string text = node_to_json(root).dump();
    FileCloser f{::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (f.fd < 0) return last_os_error();
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(f.fd, text.data() + written, text.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      // One write may take only part of the text, so the next starts after what was taken.
      written += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename; otherwise a crash could leave the final name on a
    // file whose contents never reached the disk.
    if (::fsync(f.fd) != 0) return last_os_error();
    if (::rename(temp_path.c_str(), final_path.c_str()) != 0) return last_os_error();
    return {};
  }

  // Runs `change` on the loaded hives under the lock and saves the hives it touched.
  // `change` gets a loader and marks what it changed; an error leaves every file as it was.
  using Loader = std::function<Result<RegistryNode*>(RegistryHive hive)>;
  // The lock is held from before the first load until after the last save. Without that, two
  // processes could load the same state and the later save would undo the other's change. Closing
  // the descriptor at the end of the scope releases it.
  Status update(const std::function<Status(const Loader&)>& change) const {
    // The lock file lives in this folder, so the folder has to exist first.
    if (Status s = make_dir(); !s) return s;
    const std::string lock_path = dir_ + "/registry.lock";
    FileCloser lock{::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
    if (lock.fd < 0) return last_os_error();
    while (::flock(lock.fd, LOCK_EX) != 0) {
      if (errno != EINTR) return last_os_error();
    }
    // One tree per hive serves the whole update, so later steps of an import see what earlier ones
    // did.
    std::map<RegistryHive, std::unique_ptr<RegistryNode>> loaded;
    Loader loader = [&](RegistryHive hive) -> Result<RegistryNode*> {
      // A failed load leaves this slot null. The change must pass that error on, because the save
      // loop below dereferences every slot.
      auto& slot = loaded[hive];
      if (!slot) {
        auto root = load(hive);
        if (!root) return std::move(root).take_error();
        slot = std::move(*root);
      }
      return slot.get();
    };
    if (Status s = change(loader); !s) return s;
    // Every hive that was loaded is written back, whether or not its contents changed.
    for (const auto& [hive, root] : loaded) {
      if (Status s = save(hive, *root); !s) return s;
    }
    return {};
  }

 private:
  // The folder and every missing parent.
  Status make_dir() const {
    // Makes one folder per step: "/a/b/registry" gives "/a", "/a/b" and then the whole path. The
    // search starts at 1 to pass the leading slash, and the last step is the one where no further
    // slash is found.
    for (std::size_t at = dir_.find('/', 1);; at = dir_.find('/', at + 1)) {
      const std::string part = dir_.substr(0, at);
      if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return last_os_error();
      if (at == std::string::npos) return {};
    }
  }

  std::string dir_;
};

// The node at `names` below `root`, or null.
RegistryNode* find_node(RegistryNode& root, const std::vector<std::string>& names) {
  // With no names the answer is the root itself.
  RegistryNode* node = &root;
  for (const std::string& name : names) {
    node = node->find_subkey(name);
    if (node == nullptr) return nullptr;
  }
  return node;
}

// Creates what is missing; each new key and the key it was added to are stamped.
RegistryNode& create_node(RegistryNode& root, const std::vector<std::string>& names,
                          std::uint64_t stamp) {
  RegistryNode* node = &root;
  for (const std::string& name : names) {
    // A key that is already there is passed through with its stamp unchanged, so creating an
    // existing path alters no node.
    RegistryNode* next = node->find_subkey(name);
    if (next == nullptr) {
      node->last_write = stamp;
      next = &node->add_subkey(name, stamp);
    }
    node = next;
  }
  return *node;
}

// An existing value keeps its place in the list and the spelling of its name; only its type and
// data are replaced.
void set_node_value(RegistryNode& node, const RegistryValue& value, std::uint64_t stamp) {
  if (RegistryValue* existing = node.find_value(value.name)) {
    existing->type = value.type;
    existing->data = value.data;
  } else {
    node.values.push_back(value);
  }
  node.last_write = stamp;
}

// Names match without regard to ASCII case, and the key is stamped only when a value was removed.
// The return right after the erase matters, as the iterator is no longer valid.
bool delete_node_value(RegistryNode& node, std::string_view name, std::uint64_t stamp) {
  for (auto it = node.values.begin(); it != node.values.end(); ++it) {
    if (eq_ignore_ascii_case(it->name, name)) {
      node.values.erase(it);
      node.last_write = stamp;
      return true;
    }
  }
  return false;
}

// The list must not be empty, as its last name is the key to remove. Both ways here see to that:
// delete_tree refuses a root, and so does the parser of .reg files.
bool delete_node(RegistryNode& root, const std::vector<std::string>& names, std::uint64_t stamp) {
  std::vector<std::string> parent_names(names.begin(), names.end() - 1);
  RegistryNode* parent = find_node(root, parent_names);
  if (parent == nullptr || !parent->remove_subkey(names.back())) return false;
  parent->last_write = stamp;
  return true;
}

// Every key of one opened hive shares its snapshot.
class EmulatedKey final : public RegistryKey {
 public:
  // The node must lie in the tree that root owns. Holding root_ keeps the node valid even after
  // the key it was opened from is gone, and later writes to the hive do not show in it.
  EmulatedKey(std::shared_ptr<const RegistryNode> root, const RegistryNode* node)
      : root_(std::move(root)), node_(node) {}

  Result<RegistryKeyInfo> info() const override {
    RegistryKeyInfo info;
    info.subkey_count = static_cast<std::uint32_t>(node_->subkeys.size());
    info.value_count = static_cast<std::uint32_t>(node_->values.size());
    info.last_write = time_from_ticks(node_->last_write);
    return info;
  }

  Result<std::vector<std::string>> subkey_names() const override {
    std::vector<std::string> names;
    names.reserve(node_->subkeys.size());
    for (const auto& sub : node_->subkeys) names.push_back(sub->name);
    return names;
  }

  Result<std::vector<RegistryValue>> values() const override { return node_->values; }

  Result<std::optional<RegistryValue>> value(std::string_view name) const override {
    // A missing value is an empty result, not an error. A value that is found comes back under the
    // name as asked for, which may differ in case from the stored one.
    const RegistryValue* v = node_->find_value(name);
    if (v == nullptr) return std::optional<RegistryValue>();
    return std::optional<RegistryValue>(RegistryValue{std::string(name), v->type, v->data});
  }

  Result<std::unique_ptr<RegistryKey>> open(std::string_view subkey) const override {
    auto names = split_registry_path(subkey);
    if (!names) return std::move(names).take_error();
    // The cast only suits find_node's signature: the lookup changes nothing, and its result is
    // held as const again.
    const RegistryNode* node = find_node(const_cast<RegistryNode&>(*node_), *names);
    if (node == nullptr) return os_error(ENOENT);
    return std::unique_ptr<RegistryKey>(std::make_unique<EmulatedKey>(root_, node));
  }

 private:
  std::shared_ptr<const RegistryNode> root_;
  const RegistryNode* node_;
};

// Keeps no hive in memory between calls. Each operation loads the file anew, so changes made by
// other processes show at the next call.
class FileRegistry final : public EmulatedRegistry {
 public:
  FileRegistry(std::string host_root, RegistryClock now)
      : files_(std::move(host_root)), now_(std::move(now)) {
    // An empty clock is replaced here, so stamp() can call now_ without a test.
    if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
  }

  Result<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive,
                                                std::string_view path) const override {
    auto names = split_registry_path(path);
    if (!names) return std::move(names).take_error();
    auto root = files_.load(hive);
    if (!root) return std::move(root).take_error();
    // Shared ownership lets the keys opened below this one hold the same tree.
    std::shared_ptr<const RegistryNode> shared(std::move(*root));
    const RegistryNode* node = find_node(const_cast<RegistryNode&>(*shared), *names);
    if (node == nullptr) return os_error(ENOENT);
    return std::unique_ptr<RegistryKey>(std::make_unique<EmulatedKey>(shared, node));
  }

  Status create_key(RegistryHive hive, std::string_view path) const override {
    return with_key_path(hive, path, [&](RegistryNode& root, const auto& names) -> Status {
      create_node(root, names, stamp());
      return {};
    });
  }

  Status set_value(RegistryHive hive, std::string_view path,
                   const RegistryValue& value) const override {
    return with_key_path(hive, path, [&](RegistryNode& root, const auto& names) -> Status {
      RegistryNode* node = find_node(root, names);
      // Unlike an import, setting a value does not create its key.
      if (node == nullptr) return os_error(ENOENT);
      set_node_value(*node, value, stamp());
      return {};
    });
  }

  Status delete_value(RegistryHive hive, std::string_view path,
                      std::string_view name) const override {
    return with_key_path(hive, path, [&](RegistryNode& root, const auto& names) -> Status {
      RegistryNode* node = find_node(root, names);
      // A missing key and a missing value give the same error, and the error keeps update from
      // saving.
      if (node == nullptr || !delete_node_value(*node, name, stamp())) return os_error(ENOENT);
      return {};
    });
  }

  Status delete_tree(RegistryHive hive, std::string_view path) const override {
    return with_key_path(hive, path, [&](RegistryNode& root, const auto& names) -> Status {
      // An empty path names the root, and delete_node needs at least one name.
      if (names.empty()) return make_error("a root key cannot be deleted");
      if (!delete_node(root, names, stamp())) return os_error(ENOENT);
      return {};
    });
  }

  Status import_reg(std::string_view file_bytes) const override {
    // The whole file is parsed before the lock is taken, so a malformed one never reaches the
    // stored hives.
    auto changes = parse_reg_file(file_bytes);
    if (!changes) return std::move(changes).take_error();
    return files_.update([&](const RegistryFiles::Loader& load) -> Status {
      // One time is used for the whole import, so all the keys it changes carry the same stamp.
      const std::uint64_t now = stamp();
      for (const RegFileChange& change : *changes) {
        auto root = load(change.hive);
        if (!root) return std::move(root).take_error();
        using Kind = RegFileChange::Kind;
        switch (change.kind) {
          case Kind::create_key:
            create_node(**root, change.path, now);
            break;
          case Kind::delete_key:
            // The result is ignored: in an import, deleting a key that is not there is no error,
            // while delete_tree reports it.
            delete_node(**root, change.path, now);
            break;
          case Kind::set_value:
            // Here create_node also does the lookup: it returns the key if it exists and makes it
            // if not.
            set_node_value(create_node(**root, change.path, now), change.value, now);
            break;
          case Kind::delete_value:
            if (RegistryNode* node = find_node(**root, change.path)) {
              delete_node_value(*node, change.value.name, now);
            }
            break;
        }
      }
      return {};
    });
  }

  Result<std::string> export_reg(RegistryHive hive, std::string_view path) const override {
    auto names = split_registry_path(path);
    if (!names) return std::move(names).take_error();
    auto root = files_.load(hive);
    if (!root) return std::move(root).take_error();
    const RegistryNode* node = find_node(**root, *names);
    if (node == nullptr) return os_error(ENOENT);
    // The node belongs to the loaded tree, so the text is made before that tree goes out of scope.
    return write_reg_file(hive, *names, *node);
  }

 private:
  std::uint64_t stamp() const { return ticks_from_time(now_()); }

  // The common path of the single-key writes. The path is split before any file is touched, so a
  // bad one fails without waiting for the lock, and an error from the change leaves the hive
  // unsaved.
  template <class Change>
  Status with_key_path(RegistryHive hive, std::string_view path, Change change) const {
    auto names = split_registry_path(path);
    if (!names) return std::move(names).take_error();
    return files_.update([&](const RegistryFiles::Loader& load) -> Status {
      auto root = load(hive);
      if (!root) return std::move(root).take_error();
      return change(**root, *names);
    });
  }

  RegistryFiles files_;
  RegistryClock now_;
};

}  // namespace

std::unique_ptr<EmulatedRegistry> make_registry(const std::string& host_root, RegistryClock now) {
  return std::make_unique<FileRegistry>(host_root, std::move(now));
}

}  // namespace linux_standin

std::unique_ptr<Registry> make_system_registry() {
  // Registries made by separate calls share their contents through the files under the default
  // root.
  return linux_standin::make_registry(linux_standin::default_root());
}

}  // namespace corvantix::platform
