/*
 * Turns the argument list into a start choice and does nothing else, with the window as the
 * default for whatever it does not recognise.
 */
#include "app/start_mode.h"

namespace corvantix::app {

StartChoice choose_start_mode(const std::vector<std::string>& args) {
  StartChoice choice;
  if (args.size() < 2) return choice;
  const std::string& first = args[1];
  // Counts the program, the switch and its value; an empty string passed as the value still counts
  // as given.
  const bool has_value = args.size() >= 3;
  if (first == kElevatedWorkerSwitch) {
    if (!has_value) {
      choice.mode = StartMode::missing_value;
      choice.message = "--elevated-worker requires a task file path";
      return choice;
    }
    choice.mode = StartMode::elevated_worker;
    choice.value = args[2];
    if (args.size() >= 4) choice.digest = args[3];
  } else if (first == kRunPipelineSwitch) {
    if (!has_value) {
      choice.mode = StartMode::missing_value;
      choice.message = "--run-pipeline requires a pipeline id";
      return choice;
    }
    choice.mode = StartMode::headless;
    choice.value = args[2];
  }
  return choice;
}

}  // namespace corvantix::app
