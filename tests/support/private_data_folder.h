#pragma once
// A known-folders port whose LocalAppData lies inside the test's own folder: on Windows
// (and under Wine) the real one is shared by every test of the run, so files that one
// test leaves there would be read by the next.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/known_folders.h"
#include "support/temp_root.h"

namespace corvantix::testing {

class PrivateLocalAppData final : public platform::KnownFolders {
 public:
  PrivateLocalAppData(std::unique_ptr<platform::KnownFolders> real, std::string local)
      : real_(std::move(real)), local_(std::move(local)) {}
  std::optional<std::string> path(platform::KnownFolder folder) const override {
    if (folder == platform::KnownFolder::LocalAppData) return local_;
    return real_->path(folder);
  }

 private:
  std::unique_ptr<platform::KnownFolders> real_;
  std::string local_;
};

inline void use_private_data_folder(TempRoot& root) {
  root.ctx().folders =
      std::make_unique<PrivateLocalAppData>(std::move(root.ctx().folders), root.path("Local"));
}

}  // namespace corvantix::testing
