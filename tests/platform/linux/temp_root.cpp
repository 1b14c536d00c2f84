// TempRoot on Linux: a fresh stand-in root below /tmp, so each test has its own C:.
#include "support/temp_root.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/winpath.h"
#include "platform/linux/standin.h"

namespace corvantix::testing {

TempRoot::TempRoot() {
  std::string pattern = "/tmp/corvantix-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
  }
  host_root_ = pattern;
  ctx_ = platform::linux_standin::make_context(host_root_);
  dir_ = "C:\\t\\" + platform::uuid_v4(*ctx_->random);
  if (Status s = ctx_->fs->create_directories(dir_); !s) {
    ADD_FAILURE() << "cannot create " << dir_ << ": " << s.error();
  }
}

TempRoot::~TempRoot() {
  std::error_code ec;
  std::filesystem::remove_all(host_root_, ec);
}

std::string TempRoot::path(const std::string& relative) const {
  return winpath::join(dir_, relative);
}

std::string TempRoot::write(const std::string& relative, const std::string& content) {
  std::string p = path(relative);
  if (Status s = ctx_->fs->create_directories(winpath::parent(p)); !s) {
    ADD_FAILURE() << "cannot create the folder of " << p << ": " << s.error();
  }
  if (Status s = ctx_->fs->write_file(p, content); !s) {
    ADD_FAILURE() << "cannot write " << p << ": " << s.error();
  }
  return p;
}

std::string TempRoot::read(const std::string& relative) {
  auto r = ctx_->fs->read_file(path(relative));
  if (!r) {
    ADD_FAILURE() << "cannot read " << path(relative) << ": " << r.error();
    return {};
  }
  return *r;
}

}  // namespace corvantix::testing
