// The JSON stores that other processes share with this one, read from disk: the startup
// state (read and written by the elevated worker too), a pipeline's run history and the
// notification inbox. The first byte picks the store; what reads writes back to a text
// that reads the same.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "inbox/notification_entry.h"
#include "pipelines/run_report.h"
#include "record_round_trip.h"
#include "startup/state_file.h"
#include "wire/record.h"

using namespace corvantix;

namespace {

void startup_state(std::string_view text) {
  const startup::LoadedState loaded = startup::decode_startup_state(text);
  if (loaded.unreadable) {
    if (!loaded.state.disabled.empty()) fuzzing::fail("an unreadable state with records", text);
    return;
  }
  const std::string written = startup::encode_startup_state(loaded.state);
  const startup::LoadedState again = startup::decode_startup_state(written);
  if (again.unreadable)
    fuzzing::fail("a written startup state does not read", written, *again.unreadable);
  if (!(again.state == loaded.state))
    fuzzing::fail("a startup state changes on its way through the text", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzzing::as_text(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      startup_state(text);
      break;
    case 1:
      fuzzing::record_round_trip<std::vector<pipelines::PipelineRunReport>>(text);
      break;
    case 2:
      fuzzing::record_round_trip<std::vector<inbox::NotificationEntry>>(text);
      break;
  }
  return 0;
}
