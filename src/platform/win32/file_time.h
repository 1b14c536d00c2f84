#pragma once
// FILETIME (100 ns ticks since 1601) to and from system_clock instants.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace corvantix::platform::win32 {

// Ticks between 1601-01-01 and 1970-01-01.
inline constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;

inline std::uint64_t filetime_ticks(const FILETIME& ft) {
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

inline FILETIME filetime_from_ticks(std::uint64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

// Saturates at the ends of the clock's range (nanoseconds reach only 1677..2262).
inline std::chrono::system_clock::time_point time_from_ticks(std::uint64_t ticks) {
  using Duration = std::chrono::system_clock::duration;
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
  const std::int64_t since_unix = static_cast<std::int64_t>(ticks) - kUnixEpochTicks;
  constexpr std::int64_t per_tick = std::chrono::duration_cast<Duration>(Ticks(1)).count();
  constexpr std::int64_t max_ticks = std::numeric_limits<std::int64_t>::max() / per_tick;
  if (since_unix > max_ticks) return std::chrono::system_clock::time_point::max();
  if (since_unix < -max_ticks) return std::chrono::system_clock::time_point::min();
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<Duration>(Ticks(since_unix)));
}

// A zero FILETIME means "no time" and maps to the default instant.
inline std::chrono::system_clock::time_point time_from_filetime(const FILETIME& ft) {
  const std::uint64_t ticks = filetime_ticks(ft);
  if (ticks == 0) return {};
  return time_from_ticks(ticks);
}

// Whole ticks, rounded towards the past.
inline std::uint64_t ticks_from_time(std::chrono::system_clock::time_point t) {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
  const auto since_unix = std::chrono::floor<Ticks>(t.time_since_epoch()).count();
  return static_cast<std::uint64_t>(since_unix + kUnixEpochTicks);
}

}  // namespace corvantix::platform::win32
