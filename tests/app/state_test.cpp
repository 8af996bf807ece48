/*
 * Checks that resetLight rebuilds the light from its stored position and that
 * makePatchDrawSettings turns integer switches into flags. Each case fills a fresh AppState, makes
 * one call and compares the result exactly.
 */
#include "app/state.h"

#include <gtest/gtest.h>

namespace {

TEST(ResetLight, PutsTheLightAtAngleZeroOnItsPosition) {
  AppState state;
  // The angle and vector start away from the expected values, so a reset that skipped either would
  // fail. The position values fit a float exactly, which lets EXPECT_EQ compare them as doubles.
  state.lightAngle = 2.5;
  state.lightVector = Vec3d{1.0, 2.0, 3.0};
  state.lightPosition[0] = -4.0f;
  state.lightPosition[1] = 0.5f;
  state.lightPosition[2] = 7.0f;
  resetLight(state);
  EXPECT_EQ(state.lightAngle, 0.0);
  EXPECT_EQ(state.lightVector.x, -4.0);
  EXPECT_EQ(state.lightVector.y, 0.5);
  EXPECT_EQ(state.lightVector.z, 7.0);
}

TEST(ResetLight, StartUpLightShinesAlongZ) {
  AppState state;
  resetLight(state);
  EXPECT_EQ(state.lightVector.x, 0.0);
  EXPECT_EQ(state.lightVector.y, 0.0);
  EXPECT_EQ(state.lightVector.z, 100.0);
}

TEST(MakePatchDrawSettings, TakesEachFlagFromTheState) {
  // Each switch is on alone in one row, so a flag taken from the wrong field fails there.
  static const struct {
    const char* name;
    int normalMapping;
    int immediateSubmission;
    int submitSecondPass;
  } kCases[] = {
      {"all off", 0, 0, 0},
      {"normal mapping only", 1, 0, 0},
      {"immediate mode only", 0, 1, 0},
      {"second pass only", 0, 0, 1},
      {"all on", 1, 1, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AppState state;
    state.normalMapping = c.normalMapping;
    state.immediateSubmission = c.immediateSubmission;
    state.submitSecondPass = c.submitSecondPass;
    const PatchDrawSettings settings = makePatchDrawSettings(state);
    EXPECT_EQ(settings.normalMapping, c.normalMapping == 1);
    EXPECT_EQ(settings.immediateSubmission, c.immediateSubmission == 1);
    EXPECT_EQ(settings.submitSecondPass, c.submitSecondPass == 1);
  }
}

}  // namespace
