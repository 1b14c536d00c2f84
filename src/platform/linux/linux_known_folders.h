#pragma once
// Known folders of the stand-in: the Windows layout on drive C: of the root.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/known_folders.h"

namespace corvantix::platform::linux_standin {

// The Windows user name: $USER, else "user" (also when $USER could not be one folder
// name, so the profile always lies directly in C:\Users).
std::string standin_user_name();

// Every known folder with its Windows path, in the order they are laid out.
std::vector<std::pair<KnownFolder, std::string>> known_folder_paths(const std::string& user);

std::unique_ptr<KnownFolders> make_known_folders(const std::string& user);

}  // namespace corvantix::platform::linux_standin
