// Process entry: the start mode comes from the first argument (app/start_mode.h).
#include "app/process_entry.h"
#include "platform/process_entry.h"

int main(int argc, char** argv) {
  return corvantix::app::corvantix_main(corvantix::platform::command_line_arguments(argc, argv));
}
