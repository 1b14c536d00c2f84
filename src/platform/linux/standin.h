#pragma once
// Linux stand-ins of the ports. `host_root` is the stand-in root: drive C: is its
// folder "C", Z: is the host's "/".
#include <memory>
#include <string>

#include "platform/context.h"
#include "platform/elevation.h"
#include "platform/volumes.h"

namespace corvantix::platform::linux_standin {

// The root named by CORVANTIX_WINROOT, else "<XDG data home>/corvantix/winroot".
std::string default_root();

// Builds every port over `host_root` and lays out the Windows folders (user
// profile, AppData, ProgramData, Windows\System32, Temp) when they are missing.
std::unique_ptr<Context> make_context(const std::string& host_root);

// Maps a Windows path to the host path (C: into the root, Z: to "/"); other drive
// letters map to folders of the root named after them. Relative paths stay relative.
std::string to_host(const std::string& host_root, const std::string& windows_path);
// The host path of the names as written, without the search that ignores case: what
// to_host gives whenever that entry exists (a link counts, dangling or not).
std::string to_host_as_written(const std::string& host_root, const std::string& windows_path);
// The reverse: a host path inside the root becomes C:\..., anything else Z:\...
std::string from_host(const std::string& host_root, const std::string& host_path);

// The drives of the stand-in root: its one-letter folders and Z:, each fixed and without
// a label unless "<host_root>/drives.txt" declares it otherwise (format in volumes.cpp).
std::unique_ptr<Volumes> make_volumes(std::string host_root);

// The elevated launch over `ctx`, whose children map C: onto `host_root`.
std::unique_ptr<Elevation> make_elevation(const Context& ctx, std::string host_root);

}  // namespace corvantix::platform::linux_standin
