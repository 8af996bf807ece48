/*
 * Turns frequent progress calls into occasional status lines, remembering the current stage and
 * the last print between calls.
 */
#include "tools/scene/progress_printer.h"

constexpr double kProgressAfterSeconds = 1.0; // stages shorter than this stay quiet
constexpr double kProgressEverySeconds = 1.0;
constexpr double kPercent = 100.0;

void ProgressPrinter::report(const char* name, double fraction) {
  const Clock::time_point now = Clock::now();
  // A changed name only resets both times; that call prints nothing, whatever its fraction.
  if (stage != name) {
    stage = name;
    stageStart = now;
    lastPrint = now;
    return;
  }
  if (secondsBetween(stageStart, now) < kProgressAfterSeconds ||
      secondsBetween(lastPrint, now) < kProgressEverySeconds) {
    return;
  }
  lastPrint = now;
  std::fprintf(err, "%s: %s %.0f%% (%.0f s)\n", prefix.c_str(), name, fraction * kPercent,
               secondsBetween(stageStart, now));
  std::fflush(err);
}
