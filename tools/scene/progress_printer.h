#pragma once

#include <cstdio>
#include <string>

#include "core/stage_clock.h"

// Progress of a long stage on standard error: "<prefix>: <stage> 45% (12 s)"
// with the seconds the stage has run, at
// most once a second and only once the stage has run for a second, so
// short stages stay quiet. A new stage name starts the clock again.
struct ProgressPrinter {
  std::FILE* err = nullptr;
  std::string prefix; // "prelune-scene sphere"
  std::string stage;
  Clock::time_point stageStart;
  Clock::time_point lastPrint;

  // `fraction` of stage `name` is done (0 .. 1).
  void report(const char* name, double fraction);
};
