#pragma once
// The one object that owns the ports. System logic receives it and reaches the
// operating system only through it; tests build one with fakes or a stand-in root.
#include <memory>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/hashing.h"
#include "platform/known_folders.h"
#include "platform/powershell.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/volumes.h"

namespace corvantix::platform {

struct Context {
  std::unique_ptr<FileSystem> fs;
  std::unique_ptr<KnownFolders> folders;
  std::unique_ptr<Environment> env;
  std::unique_ptr<ProcessLauncher> processes;
  std::unique_ptr<PowerShell> powershell;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Random> random;
  std::unique_ptr<Hashing> hashing;
  // May be empty in a context a test puts together by hand: then no drive is known.
  std::unique_ptr<Volumes> volumes;
};

// The real ports of this build: Win32 on Windows, the stand-ins on Linux.
std::unique_ptr<Context> make_system_context();

// The process-wide context, created on first use. Start modes and commands use it;
// tests that need other ports install their own with ScopedContext.
Context& system_context();

class ScopedContext {
 public:
  explicit ScopedContext(std::unique_ptr<Context> replacement);
  ~ScopedContext();
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;
  Context& get() { return *current_; }

 private:
  std::unique_ptr<Context> current_;
  Context* previous_;
};

}  // namespace corvantix::platform
