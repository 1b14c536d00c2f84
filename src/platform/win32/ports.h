#pragma once
// The Win32 implementation of every port; make_system_context() puts them together.
#include <memory>

#include "platform/context.h"
#include "platform/win32/program_search.h"

namespace corvantix::platform::win32 {

std::unique_ptr<FileSystem> make_file_system();
std::unique_ptr<KnownFolders> make_known_folders();
std::unique_ptr<Environment> make_environment();
// Programs are looked for by process_program_lookup() (full paths only when elevated).
std::unique_ptr<ProcessLauncher> make_process_launcher();
std::unique_ptr<ProcessLauncher> make_process_launcher(ProgramLookup lookup);
std::unique_ptr<PowerShell> make_powershell();
std::unique_ptr<Clock> make_clock();
std::unique_ptr<Random> make_random();
std::unique_ptr<Hashing> make_hashing();
std::unique_ptr<Volumes> make_volumes();

}  // namespace corvantix::platform::win32
