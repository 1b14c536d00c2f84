#pragma once
// A stand-in root for forensic reads: its local application-data folder is "Local",
// its clock stands still, and the audit lines can be read back.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "forensics/page_read.h"
#include "support/temp_root.h"

namespace corvantix::testing {

class ForensicRoot {
 public:
  ForensicRoot() {
    root_.ctx().folders =
        std::make_unique<FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::LocalAppData, root_.path("Local")}});
    root_.ctx().clock = std::make_unique<FixedClock>(sample_instant(250'000'000));
  }

  platform::Context& ctx() { return root_.ctx(); }
  TempRoot& root() { return root_; }
  std::string audit_log() const {
    return winpath::join(winpath::join(root_.path("Local"), "Corvantix"), "forensic-audit.log");
  }

  // The lines of "forensic-audit.log" (none when there is no log).
  std::vector<std::string> audit_lines() {
    std::vector<std::string> out;
    auto text = ctx().fs->read_file(audit_log());
    if (!text) return out;
    std::string_view rest = *text;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      out.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return out;
  }

  // A read environment over this root and `registry`, not elevated, whose elevated
  // worker is `elevated` (by default one that must not be asked).
  forensics::ReadEnv env(forensics::ArtifactRegistry& registry,
                         forensics::ElevatedRead elevated = nullptr, bool is_elevated = false) {
    if (!elevated) {
      elevated = [](const forensics::ForensicReadRequest&)
          -> Result<std::vector<forensics::ElevatedAnswer>> {
        ADD_FAILURE() << "the elevated worker was asked";
        return make_error("not expected");
      };
    }
    return forensics::ReadEnv{ctx(), registry, [is_elevated] { return is_elevated; },
                              std::move(elevated)};
  }

 private:
  TempRoot root_;
};

inline forensics::ForensicReadRequest read_request(std::string id, std::uint64_t max = 10000) {
  forensics::ForensicReadRequest r;
  r.artifact_id = std::move(id);
  r.limits.max_records = max;
  return r;
}

}  // namespace corvantix::testing
