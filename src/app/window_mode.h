#pragma once
// The window application: the page and the command interface behind it.
namespace corvantix::app {

// Sets the application up and runs its event loop; returns the exit code it ends with.
int window_main();

}  // namespace corvantix::app
