#pragma once
// Shell-open port: hands a location to Explorer or a file to Notepad, each started by
// its full path below the Windows folder, without a console window, not awaited and
// with no handle kept; and a URI to the handler of its scheme.
#include <memory>
#include <string>

#include "core/result.h"
#include "platform/context.h"

namespace corvantix::platform {

class ShellOpen {
 public:
  virtual ~ShellOpen() = default;
  // Explorer on the file's folder with the file selected ("/select," and the path).
  virtual Status show_selected(const std::string& path) const = 0;
  // Explorer on a folder.
  virtual Status open_folder(const std::string& folder) const = 0;
  // Explorer on "shell:RecycleBinFolder".
  virtual Status open_recycle_bin() const = 0;
  virtual Status open_in_notepad(const std::string& file) const = 0;
  // The system's handler of the URI's scheme through the shell's "open" verb, with no
  // command interpreter in between (so "&" or "|" in it are only characters of the URI),
  // not awaited. The error is the system's when no handler takes it.
  virtual Status open_uri(const std::string& uri) const = 0;
};

// The stand-in starts the programs of its stand-in Windows folder through the ports of
// `ctx`, which must outlive it; the Windows one needs nothing of it.
std::unique_ptr<ShellOpen> make_shell_open(const Context& ctx);

}  // namespace corvantix::platform
