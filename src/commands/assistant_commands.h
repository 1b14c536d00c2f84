#pragma once
// The client of a local Ollama server: ollama_status, ollama_generate,
// ollama_generate_stream and cancel_ollama_stream (all background). None of them
// rejects once its arguments are decoded: failures are texts inside the records.
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> assistant_commands();

}  // namespace corvantix::commands
