// Test host (not shipped): the embedded page and its bridge on 127.0.0.1, over HTTP and
// a WebSocket, for browser tests. Prints one line
//   listening http://127.0.0.1:PORT/?token=TOKEN
// and serves until it is ended. The token is new for every run; without it (or the
// cookie it turns into) every request is refused. On Linux the stand-in root comes from
// CORVANTIX_WINROOT as usual.
//
//   corvantix-testhost --print-bridge-script webkit|websocket
// writes the page's bridge script for that transport instead, for the script's tests;
// with "--elevated-worker" first it is the elevated worker.
//
//   corvantix-testhost --recorded-powershell FOLDER
// serves with the health probes' PowerShell runs answered by the recordings
// FOLDER\<id>.txt (a Windows path; testhost/recorded_powershell.h).
//
// The updater's test settings come from the environment (testhost/test_update_settings.h).
//
//   corvantix-testhost --import-reg FILE
// applies the .reg file FILE (a host path) to the stand-in's emulated registry and
// ends, so a browser test can seed the registry that a running host reads.
#ifdef _WIN32
// The host serves over the Linux socket layer; the Windows build carries a stub.
int main() { return 0; }
#else
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/catalogue_start.h"
#include "app/process_entry.h"
#include "app/start_mode.h"
#include "commands/app_state.h"
#include "desktop/bridge_protocol.h"
#include "embed/frontend_assets.h"
#include "forensics/builtin_collectors.h"
#include "platform/context.h"
#include "platform/linux/loopback_listener.h"
#include "platform/linux/standin.h"
#include "platform/process_entry.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "runtime/runtime.h"
#include "testhost/host_commands.h"
#include "testhost/host_services.h"
#include "testhost/recorded_powershell.h"
#include "testhost/serve_connection.h"
#include "testhost/test_update_settings.h"

namespace {

using namespace corvantix;

// The connection threads: finished ones are joined at the next accept, the rest when
// the host ends.
class ConnectionThreads {
 public:
  ~ConnectionThreads() {
    for (Entry& e : entries_) e.thread.join();
  }

  void start(std::unique_ptr<testhost::Connection> connection,
             const testhost::HostServices& services) {
    reap();
    Entry& entry = entries_.emplace_back();
    std::atomic<bool>* done = &entry.done;
    try {
      entry.thread = std::thread([connection = std::move(connection), &services, done] {
        testhost::serve_connection(*connection, services);
        done->store(true);
      });
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "corvantix-testhost: no thread for a connection: %s\n", e.what());
      entries_.pop_back();
    }
  }

 private:
  struct Entry {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void reap() {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->done.load()) {
        it->thread.join();
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::list<Entry> entries_;  // stable addresses for the done flags
};

int import_reg(const char* file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "corvantix-testhost: cannot read " << file << "\n";
    return 1;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto registry = platform::linux_standin::make_registry(platform::linux_standin::default_root());
  if (Status done = registry->import_reg(bytes); !done.ok()) {
    std::cerr << "corvantix-testhost: " << file << ": " << done.error() << "\n";
    return 1;
  }
  return 0;
}

int print_bridge_script(std::string_view transport) {
  if (transport == "webkit") {
    std::cout << desktop::bridge_script(desktop::Transport::webkit);
  } else if (transport == "websocket") {
    std::cout << desktop::bridge_script(desktop::Transport::websocket);
  } else {
    std::cerr << "corvantix-testhost: unknown transport " << transport << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The elevated client starts its own executable: here that is this host.
  if (argc >= 2 && std::string_view(argv[1]) == app::kElevatedWorkerSwitch) {
    return app::corvantix_main(platform::command_line_arguments(argc, argv));
  }
  if (argc == 3 && std::string_view(argv[1]) == "--print-bridge-script") {
    return print_bridge_script(argv[2]);
  }
  if (argc == 3 && std::string_view(argv[1]) == "--import-reg") return import_reg(argv[2]);
  platform::Context& ctx = platform::system_context();
  if (argc == 3 && std::string_view(argv[1]) == "--recorded-powershell") {
    ctx.processes = testhost::make_recorded_powershell_launcher(
        std::move(ctx.processes), *ctx.fs, platform::command_line_arguments(argc, argv)[2]);
  } else if (argc != 1) {
    std::cerr << "usage: corvantix-testhost [--print-bridge-script webkit|websocket |"
                 " --recorded-powershell FOLDER | --import-reg FILE]\n";
    return 2;
  }

  // As the window does before any command can run.
  forensics::register_forensic_collectors();
  app::install_system_catalogue_host();
  testhost::use_test_update_settings();
  auto listener = platform::linux_standin::LoopbackListener::open();
  if (!listener) {
    std::cerr << "corvantix-testhost: cannot listen on 127.0.0.1: " << listener.error() << "\n";
    return 1;
  }
  const std::string origin = "http://127.0.0.1:" + std::to_string((*listener)->port());
  const std::string token = platform::uuid_v4(*ctx.random);

  runtime::Runtime runtime;
  auto state = std::make_shared<AppState>();
  // The page may end the application for an update: the host notes it and keeps serving.
  state->exit_request.attach([](int code) {
    std::cerr << "corvantix-testhost: exit requested with code " << code << "\n";
  });
  const testhost::HostServices services{
      testhost::host_command_table(), state, runtime, ctx, testhost::HostAccess{token, origin},
      embed::frontend_assets()};
  ConnectionThreads threads;
  std::cout << "listening " << origin << "/?token=" << token << std::endl;
  while (true) {
    auto connection = (*listener)->accept();
    if (!connection) {
      std::cerr << "corvantix-testhost: accept failed: " << connection.error() << "\n";
      return 1;
    }
    threads.start(std::move(*connection), services);
  }
}
#endif
