#pragma once
// The admin-only collector that the test binary has when it runs as the elevated worker
// (the elevated client starts its own executable, which in the tests is this binary), so
// that a read through the real worker has something to collect.
#include <string_view>

namespace corvantix::testing {

inline constexpr std::string_view kWorkerCollectorId = "standin-admin";

// Up to three records "w0", "w1", "w2" (fewer when the sink is full), each with the
// request's scope path as primary ("no scope" without one) and a boolean field
// "elevated" with what the collect context says; one warning "read by the worker".
void register_worker_collector();

}  // namespace corvantix::testing
