/*
 * Defines the shared appState and two helpers, one that turns its integer flags into drawing
 * settings and one that restarts the light.
 */
#include "app/state.h"

AppState appState;

PatchDrawSettings makePatchDrawSettings(const AppState& state) {
  PatchDrawSettings settings;
  settings.normalMapping = state.normalMapping != 0;
  settings.immediateSubmission = state.immediateSubmission != 0;
  settings.submitSecondPass = state.submitSecondPass != 0;
  return settings;
}

void resetLight(AppState& state) {
  state.lightAngle = 0.0;
  // With the initial position this gives (0, 0, 100), the same point onIdle computes for angle 0.
  state.lightVector = Vec3d{static_cast<double>(state.lightPosition[0]),
                            static_cast<double>(state.lightPosition[1]),
                            static_cast<double>(state.lightPosition[2])};
}
