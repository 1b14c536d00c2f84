#pragma once
// Showing a location in Explorer: any path within the user's or the system's folders, a
// path inside the roots of a scan the page ran, and the Recycle Bin. Nothing is changed
// on disk and no audit line is written.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/context.h"
#include "platform/shell_open.h"

namespace corvantix::cleanup {

// Absolute (a drive with a root, a share, a device or a "\\?\" path) and without "."
// or ".." components, else "path must be absolute" / "path must be normalized"; then
// within the folder of one of USERPROFILE, LOCALAPPDATA, APPDATA, ProgramData,
// ProgramFiles, ProgramFiles(x86), SystemRoot and SystemDrive, component by component
// (drive letters in either case), else "path outside allowed roots".
Status reveal_path(const platform::Context& ctx, const platform::ShellOpen& shell,
                   std::string_view path);

// The same first two checks, then the path (ASCII case folded, "/" as "\") must equal a
// root or lie below one, else "path outside scanned roots".
Status reveal_scanned_path(const platform::Context& ctx, const platform::ShellOpen& shell,
                           std::string_view path, const std::vector<std::string>& scan_roots);

// A failure to start Explorer is ignored.
void open_recycle_bin(const platform::ShellOpen& shell);

}  // namespace corvantix::cleanup
