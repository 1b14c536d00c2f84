#pragma once
// The application context the desktop shell is built from: configuration (identity,
// version, the "main" window, capability) and the embedded front-end files.
namespace corvantix::app {

// Empty until the front-end and application configuration land; they fill it and
// `build_app_context`.
struct AppContext {};

// Runs on the 8 MiB context thread (context_thread.h).
AppContext build_app_context();

}  // namespace corvantix::app
