/*
 * Wraps a real process launcher and intercepts the calls whose program is the system's PowerShell.
 * A start is matched by its script text against the probe table, its recording is read through the
 * file system, and the lines go to the caller's handler before an already ended child is handed
 * back. Other programs pass through to the wrapped launcher, which also supplies the path that
 * PowerShell is recognised by.
 */
#include "testhost/recorded_powershell.h"

#include "core/text.h"
#include "core/winpath.h"
#include "health/probe_scripts.h"

namespace corvantix::testhost {

namespace {

// Stands in for a process that finished before the caller got it: wait returns 0 at once, and
// kill_tree reports false since there is nothing to stop.
class EndedChild final : public platform::ChildProcess {
 public:
  std::uint32_t pid() const override { return 0; }
  int wait() override { return 0; }
  bool kill_tree() override { return false; }
};

class RecordedPowerShellLauncher final : public platform::ProcessLauncher {
 public:
  RecordedPowerShellLauncher(std::unique_ptr<platform::ProcessLauncher> real,
                             const platform::FileSystem& fs, std::string folder)
      : real_(std::move(real)), fs_(fs), folder_(std::move(folder)) {}

  Result<platform::ProcessOutput> run(const platform::ProcessSpec& spec) const override {
    // Refused even for a probe script, since recordings are played only through start.
    if (is_powershell(spec)) return make_error("PowerShell cannot be started");
    return real_->run(spec);
  }

  Result<std::unique_ptr<platform::ChildProcess>> start(
      const platform::ProcessSpec& spec, platform::LineHandler on_out,
      platform::LineHandler on_err) const override {
    if (!is_powershell(spec)) return real_->start(spec, std::move(on_out), std::move(on_err));
    auto recording = recording_for(spec);
    if (!recording) return std::move(recording).take_error();
    if (!recording->empty()) {
      // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty piece; the last is only the end of the
      // final line and is dropped, and the handler gets "a" and "b".
      std::vector<std::string> lines = split_collect(*recording, '\n');
      if (recording->ends_with('\n')) lines.pop_back();
      for (std::string& line : lines) {
        if (line.ends_with('\r')) line.pop_back();
        if (on_out) on_out(line);
      }
    }
    // By now on_out has had all its lines, on the caller's own thread; on_err is not called for a
    // recording.
    return std::unique_ptr<platform::ChildProcess>(std::make_unique<EndedChild>());
  }

  Result<std::uint32_t> spawn_detached(const platform::ProcessSpec& spec) const override {
    if (is_powershell(spec)) return make_error("PowerShell cannot be started");
    return real_->spawn_detached(spec);
  }
  bool kill_tree(std::uint32_t pid) const override { return real_->kill_tree(pid); }
  std::optional<std::string> find_in_path(const std::string& name) const override {
    return real_->find_in_path(name);
  }
  std::string system_program(const std::string& name) const override {
    return real_->system_program(name);
  }

 private:
  // Compares the whole path, so a PowerShell named in another way goes to the real launcher.
  bool is_powershell(const platform::ProcessSpec& spec) const {
    return spec.program == real_->system_program("WindowsPowerShell\\v1.0\\powershell.exe");
  }

  Result<std::string> recording_for(const platform::ProcessSpec& spec) const {
    // The script text must be the sixth argument, right after "-Command", and equal to a probe's
    // text to the last character.
    if (spec.args.size() == 6 && spec.args[4] == "-Command") {
      for (const health::ProbeScript& script : health::probe_scripts()) {
        if (script.text != spec.args[5]) continue;
        auto text = fs_.read_file(winpath::join(folder_, std::string(script.id) + ".txt"));
        if (!text) return make_error("no recording of the " + std::string(script.id) + " probe");
        return std::move(*text);
      }
    }
    return make_error("PowerShell cannot be started");
  }

  std::unique_ptr<platform::ProcessLauncher> real_;
  const platform::FileSystem& fs_;
  std::string folder_;
};

}  // namespace

std::unique_ptr<platform::ProcessLauncher> make_recorded_powershell_launcher(
    std::unique_ptr<platform::ProcessLauncher> real, const platform::FileSystem& fs,
    std::string folder) {
  return std::make_unique<RecordedPowerShellLauncher>(std::move(real), fs, std::move(folder));
}

}  // namespace corvantix::testhost
