#pragma once

#include <chrono>

// The clock of the times that progress lines and summaries give: steady
// (never set back by the system), read in seconds. Benchmarks keep their
// own measurement.
using Clock = std::chrono::steady_clock;

// Seconds from `from` to `to`; negative when `to` comes first.
inline double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Seconds from `from` to now.
inline double secondsSince(Clock::time_point from) { return secondsBetween(from, Clock::now()); }
