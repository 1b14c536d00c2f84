/*
 * Asks three package managers for pending upgrades and merges their answers. Each manager has a
 * function that runs its command and passes the output to its parser; these are wrapped as
 * closures so that the merging function can run any set of three listers concurrently. The threads
 * share one array of outcomes, each writing only its own slot, and the slots are read after the
 * joins.
 */
#include "packages/package_listing.h"

#include <optional>
#include <system_error>
#include <thread>

#include "packages/package_scripts.h"
#include "packages/package_tables.h"

namespace corvantix::packages {

namespace {

Result<std::string> powershell_output(const platform::Context& ctx, std::string command) {
  platform::PowerShellRequest request;
  request.args = {"-Command", std::move(command)};
  // Only a failed run is an error here. The exit code is not looked at, since npm outdated exits
  // with 1 when it finds outdated packages.
  Result<platform::ProcessOutput> out = ctx.powershell->run(request);
  if (!out) return std::move(out).take_error();
  return std::move(out->out);
}

}  // namespace

Result<std::vector<UpgradablePackage>> list_winget_upgrades(const platform::Context& ctx) {
  std::optional<std::string> winget = ctx.processes->find_in_path("winget.exe");
  if (!winget) return make_error("winget is not on PATH");
  platform::ProcessSpec spec;
  spec.program = *winget;
  spec.args = {"upgrade", "--include-unknown", "--accept-source-agreements",
               "--disable-interactivity"};
  Result<platform::ProcessOutput> out = ctx.processes->run(spec);
  if (!out) return std::move(out).take_error();
  if (out->exit_code != 0)
    return make_error("winget exited with " + std::to_string(out->exit_code));
  return parse_winget_upgrades(out->out);
}

Result<std::vector<UpgradablePackage>> list_scoop_upgrades(const platform::Context& ctx) {
  Result<std::string> out = powershell_output(ctx, std::string(scoop_status_script()));
  if (!out) return std::move(out).take_error();
  return parse_scoop_status(*out);
}

Result<std::vector<UpgradablePackage>> list_npm_upgrades(const platform::Context& ctx) {
  Result<std::string> out = powershell_output(ctx, std::string(npm_outdated_script()));
  if (!out) return std::move(out).take_error();
  return parse_npm_outdated(*out);
}

PackageListers system_package_listers(const platform::Context& ctx) {
  // The closures hold the context by reference, so it must outlive the returned listers.
  return {[&ctx] { return list_winget_upgrades(ctx); }, [&ctx] { return list_scoop_upgrades(ctx); },
          [&ctx] { return list_npm_upgrades(ctx); }};
}

Result<std::vector<UpgradablePackage>> list_upgradable_packages(const PackageListers& listers) {
  const PackageLister* order[] = {&listers.winget, &listers.scoop, &listers.npm};
  std::optional<Result<std::vector<UpgradablePackage>>> outcomes[3];
  std::thread threads[3];
  std::optional<std::string> start_failure;
  for (int i = 0; i < 3; ++i) {
    try {
      // The arrays can be captured by reference because every started thread is joined before this
      // function returns; the index is copied because the loop changes it.
      threads[i] = std::thread([&outcomes, &order, i] {
        // A lister that throws ended abnormally: it adds nothing.
        try {
          // An exception leaving a thread's function would end the program through std::terminate,
          // so it is caught inside the thread.
          outcomes[i].emplace((*order[i])());
        } catch (...) {
          outcomes[i].reset();
        }
      });
    } catch (const std::system_error& e) {
      start_failure = std::string("cannot start a listing thread: ") + e.what();
      break;
    }
  }
  // This also runs after a failed start: destroying a joinable thread would terminate the program,
  // and slots never started are not joinable.
  for (std::thread& t : threads) {
    if (t.joinable()) t.join();
  }
  if (start_failure) return make_error(*start_failure);
  std::vector<UpgradablePackage> all;
  for (auto& outcome : outcomes) {
    // The first test skips a lister that threw, the second one that returned an error.
    if (!outcome || !*outcome) continue;
    for (UpgradablePackage& p : **outcome) all.push_back(std::move(p));
  }
  return all;
}

}  // namespace corvantix::packages
