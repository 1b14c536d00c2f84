#pragma once
// A machine for the bloatware removals: recorded appx listing and removal outputs, a list
// of installed programs, a recording uninstaller launch and a worker that runs its tasks
// in this process the way the elevated worker would (or answers what a test wants).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bloatware/bloatware_removal.h"

namespace corvantix::testing {

struct FakeBloatwareMachine {
  std::string appx_listing;                       // what the listing script prints
  std::map<std::string, std::string> output_for;  // family name -> removal output ("OK" else)
  std::vector<apps::InstalledApp> programs;
  bool elevated = false;

  std::vector<std::string> scripts;                      // every script run
  std::vector<std::string> launched;                     // names, with " (quiet)" when quiet
  std::vector<std::vector<std::string>> worker_batches;  // bloatware ids per worker call
  std::function<void()> on_launch;                       // runs inside each launch
  // Replaces the worker's answer; it still sees the batch in worker_batches.
  std::function<elevated::ElevatedRunResult(const std::vector<std::string>&)> worker;

  bloatware::StateSources sources() {
    return {[this](std::string_view script) {
              scripts.emplace_back(script);
              if (script == bloatware::appx_listing_script()) return appx_listing;
              for (const auto& [family, out] : output_for) {
                if (script.find("-eq '" + family + "'") != std::string_view::npos) return out;
              }
              return std::string("OK");
            },
            [this] { return programs; }};
  }

  bloatware::RemovalPorts ports() {
    return {sources(),
            [this](const apps::InstalledApp& app, bool quiet) {
              launched.push_back(app.name + (quiet ? " (quiet)" : ""));
              if (on_launch) on_launch();
              return apps::UninstallResult{app.id, true, std::nullopt, "u.exe"};
            },
            [this] { return elevated; },
            [this](std::vector<elevated::ElevatedTask> tasks) {
              std::vector<std::string> ids;
              for (const elevated::ElevatedTask& task : tasks) {
                ids.push_back(std::get<elevated::RemoveAppxAllUsers>(task).bloatware_id);
              }
              worker_batches.push_back(ids);
              if (worker) return worker(ids);
              elevated::ElevatedRunResult ran;
              for (const std::string& id : ids) {
                ran.results.push_back(bloatware::remove_appx_all_users(sources(), id));
              }
              return ran;
            }};
  }
};

inline apps::InstalledApp installed_program(const std::string& name) {
  apps::InstalledApp app;
  app.id = "HKLM::" + name;
  app.name = name;
  app.uninstall_string = "u.exe";
  return app;
}

}  // namespace corvantix::testing
