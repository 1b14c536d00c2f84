// The test binary's entry. Started as "--elevated-worker <task file> <digest>" it is the
// elevated worker, as the product is: the elevated client starts its own executable, and
// in the tests that is this binary. As the worker it also has one admin-only forensic
// collector, so that reads through the real worker have something to collect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>

#include "app/process_entry.h"
#include "app/start_mode.h"
#include "forensics/worker_collector.h"
#include "platform/process_entry.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == corvantix::app::kElevatedWorkerSwitch) {
    corvantix::testing::register_worker_collector();
    return corvantix::app::corvantix_main(corvantix::platform::command_line_arguments(argc, argv));
  }
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
