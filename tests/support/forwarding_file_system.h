/*
 * Lets a test change single answers of a file system while the rest behaves as usual. The base
 * class owns the wrapped port and passes arguments and results on untouched; a subclass overrides
 * the calls it cares about and gets the original answer through `inner()`. The second class does
 * so for `stat`, `lstat` and `list_dir`, adding attribute bits from a table fixed at construction.
 */
#pragma once
// Test decorators of the file-system port: every call goes to `inner` unless a
// subclass overrides it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "platform/file_system.h"

namespace corvantix::testing {

class ForwardingFileSystem : public platform::FileSystem {
 public:
  // Takes sole ownership and must not be given null, as the forwarding calls dereference the
  // pointer unchecked. Decorators can be stacked, since each is itself a file system.
  explicit ForwardingFileSystem(std::unique_ptr<platform::FileSystem> inner)
      : inner_(std::move(inner)) {}

  bool exists(const std::string& p) const override { return inner_->exists(p); }
  Result<platform::FileInfo> stat(const std::string& p) const override { return inner_->stat(p); }
  Result<platform::FileInfo> lstat(const std::string& p) const override { return inner_->lstat(p); }
  Result<std::vector<platform::DirEntry>> list_dir(const std::string& p) const override {
    return inner_->list_dir(p);
  }
  Result<std::string> read_file(const std::string& p) const override {
    return inner_->read_file(p);
  }
  Result<std::unique_ptr<platform::ReadHandle>> open_read(const std::string& p) const override {
    return inner_->open_read(p);
  }
  Status write_file(const std::string& p, std::string_view d) const override {
    return inner_->write_file(p, d);
  }
  Status append_file(const std::string& p, std::string_view d) const override {
    return inner_->append_file(p, d);
  }
  Status create_directories(const std::string& p) const override {
    return inner_->create_directories(p);
  }
  Status rename(const std::string& a, const std::string& b) const override {
    return inner_->rename(a, b);
  }
  Status remove_file(const std::string& p) const override { return inner_->remove_file(p); }
  Status remove_empty_dir(const std::string& p) const override {
    return inner_->remove_empty_dir(p);
  }
  Status remove_all(const std::string& p) const override { return inner_->remove_all(p); }
  Result<std::string> canonical(const std::string& p) const override {
    return inner_->canonical(p);
  }
  Result<platform::FileIdentity> identity(const std::string& p) const override {
    return inner_->identity(p);
  }
  Status set_times(const std::string& p, platform::FileTime modified,
                   platform::FileTime accessed) const override {
    return inner_->set_times(p, modified, accessed);
  }
  Result<std::string> read_file_no_follow(const std::string& p) const override {
    return inner_->read_file_no_follow(p);
  }
  Status create_new_file(const std::string& p, std::string_view d) const override {
    return inner_->create_new_file(p, d);
  }
  Result<std::string> current_directory() const override { return inner_->current_directory(); }

 protected:
  // An override calls through this; calling its own name would recurse. The reference is valid as
  // long as this object lives.
  const platform::FileSystem& inner() const { return *inner_; }

 private:
  std::unique_ptr<platform::FileSystem> inner_;
};

// Extra attribute bits on chosen files, as a cloud provider's placeholders show them.
class AttributedFileSystem final : public ForwardingFileSystem {
 public:
  AttributedFileSystem(std::unique_ptr<platform::FileSystem> inner,
                       std::map<std::string, std::uint32_t> extra)
      : ForwardingFileSystem(std::move(inner)) {
    // Two paths that normalise alike share one key, and the later one in map order replaces the
    // earlier bits instead of adding to them.
    for (auto& [path, bits] : extra) extra_[key(path)] = bits;
  }

  Result<platform::FileInfo> stat(const std::string& p) const override {
    return marked(p, inner().stat(p));
  }
  Result<platform::FileInfo> lstat(const std::string& p) const override {
    return marked(p, inner().lstat(p));
  }
  Result<std::vector<platform::DirEntry>> list_dir(const std::string& p) const override {
    auto listing = inner().list_dir(p);
    if (listing) {
      for (platform::DirEntry& e : *listing) {
        // Entries carry a bare name, so the folder is joined on first: `A.txt` listed in `C:\Data`
        // is looked up as `c:\data\a.txt`. Without this step a listing would disagree with `stat`
        // on the same file.
        auto it = extra_.find(key(winpath::join(p, e.name)));
        if (it != extra_.end()) e.info.attributes |= it->second;
      }
    }
    return listing;
  }

 private:
  static std::string key(const std::string& path) {
    // Only ASCII letters are folded, so names that differ in the case of an accented letter stay
    // different keys.
    return ascii_lower(winpath::to_backslashes(path));
  }
  Result<platform::FileInfo> marked(const std::string& p, Result<platform::FileInfo> info) const {
    auto it = extra_.find(key(p));
    // Bits are added, not replaced: 0x20 with an extra 0x400 becomes 0x420. A failed query keeps
    // its error, even for a path in the table.
    if (info && it != extra_.end()) info->attributes |= it->second;
    return info;
  }

  std::map<std::string, std::uint32_t> extra_;
};

}  // namespace corvantix::testing
