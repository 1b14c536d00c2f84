// TempRoot on Windows: the real ports and a fresh folder below the user's Temp folder.
#include "support/temp_root.h"

#include <gtest/gtest.h>

#include "core/winpath.h"
#include "platform/random.h"

namespace corvantix::testing {

// gtest's ASSERT macros cannot be used in a constructor, so failures are added and the test goes
// on. When Temp is not resolved, dir_ stays empty, and the destructor relies on that.
TempRoot::TempRoot() : ctx_(platform::make_system_context()) {
  const auto temp = ctx_->folders->path(platform::KnownFolder::Temp);
  if (!temp) {
    ADD_FAILURE() << "the Temp known folder is not resolved";
    return;
  }
  dir_ = winpath::join(*temp, "corvantix-test-" + platform::uuid_v4(*ctx_->random));
  Status made = ctx_->fs->create_directories(dir_);
  if (!made) ADD_FAILURE() << "creating " << dir_ << ": " << made.error();
}

TempRoot::~TempRoot() {
  // An empty dir_ means that no folder was chosen; remove_all must not get an empty path.
  if (dir_.empty()) return;
  Status removed = ctx_->fs->remove_all(dir_);
  if (!removed) ADD_FAILURE() << "removing " << dir_ << ": " << removed.error();
}

std::string TempRoot::path(const std::string& relative) const {
  return winpath::join(dir_, relative);
}

std::string TempRoot::write(const std::string& relative, const std::string& content) {
  const std::string p = path(relative);
  // The parent comes first, so a relative path with subfolders can be written in one call.
  Status made = ctx_->fs->create_directories(winpath::parent(p));
  if (!made) ADD_FAILURE() << "creating the folder of " << p << ": " << made.error();
  Status written = ctx_->fs->write_file(p, content);
  if (!written) ADD_FAILURE() << "writing " << p << ": " << written.error();
  return p;
}

std::string TempRoot::read(const std::string& relative) {
  auto content = ctx_->fs->read_file(path(relative));
  if (!content) {
    ADD_FAILURE() << "reading " << path(relative) << ": " << content.error();
    // The caller gets an empty text, as for an empty file; just the added failure tells the two
    // apart.
    return {};
  }
  return *content;
}

}  // namespace corvantix::testing
