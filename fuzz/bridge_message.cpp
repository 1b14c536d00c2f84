// The page's messages to the back-end ({"id","cmd","args"}), read before dispatch. The
// arguments of a request that reads are written and read back as the same value.
#include "desktop/bridge_protocol.h"
#include "fuzz_input.h"
#include "wire/json.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto request = desktop::parse_page_message(fuzzing::as_text(data, size));
  if (!request) return 0;
  const std::string args = wire::dump(request->args.get());
  auto again = wire::parse_json(args);
  if (!again || *again != request->args.get()) fuzzing::fail("arguments change in writing", args);
  (void)desktop::format_reply_err(request->id, request->cmd);
  return 0;
}
