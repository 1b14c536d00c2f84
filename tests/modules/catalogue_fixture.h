#pragma once
// A stand-in data folder for catalogue tests: a fresh TempRoot whose local
// application-data folder is "Local" inside it, and a host that keeps the catalogue's
// diagnostic lines instead of printing them.
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "modules/catalogue_host.h"
#include "support/temp_root.h"
#include "support/test_paths.h"

namespace corvantix::testing {

class CatalogueFixture {
 public:
  CatalogueFixture() {
    root_.ctx().folders =
        std::make_unique<FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::LocalAppData, root_.path("Local")},
            {platform::KnownFolder::Windows, "C:\\Windows"}});
    host_.diagnostic = [lines = lines_](std::string_view line) {
      std::lock_guard lock(lines->mutex);
      lines->text.emplace_back(line);
    };
  }

  platform::Context& ctx() { return root_.ctx(); }
  TempRoot& root() { return root_; }
  CatalogueHost& host() { return host_; }

  std::string data_dir() const { return root_.path("Local\\Corvantix"); }
  std::string user_dir() const { return winpath::join(data_dir(), "modules"); }
  std::string extracted_dir() const {
    return winpath::join(data_dir(), "bundled-modules\\builtin");
  }

  // Writes `content` below the user module folder and returns the file's path.
  std::string write_user(const std::string& relative, const std::string& content) {
    return root_.write("Local\\Corvantix\\modules\\" + relative, content);
  }

  std::vector<std::string> diagnostics() const {
    std::lock_guard lock(lines_->mutex);
    return lines_->text;
  }
  void clear_diagnostics() {
    std::lock_guard lock(lines_->mutex);
    lines_->text.clear();
  }

 private:
  struct Lines {
    std::mutex mutex;
    std::vector<std::string> text;
  };
  TempRoot root_;
  CatalogueHost host_;
  std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
};

// A manifest with the three required members.
inline std::string minimal_manifest(const std::string& id, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","name":")" + id + R"(","engine":"json")" +
         (extra.empty() ? "" : "," + extra) + "}";
}

// A file of tests/fixtures/modules, read from the host.
inline std::string module_fixture(const std::string& relative) {
  std::ifstream in(::corvantix::testing::fixtures_dir() + "/modules/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace corvantix::testing
