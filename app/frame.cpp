/*
 * Draws one frame of the morph from appState and then advances its clock. The same morphT drives
 * the control positions, the patch weights and the normal map, so shape and shading stay in step.
 */
#include "app/frame.h"

#include <algorithm>

#include "app/path.h"
#include "render/patch_draw.h"
#include "patch/evaluate.h"
#include "render/atlas.h"
#include "render/combiners.h"

void renderFrame() {
  AppState& state = appState;
  // The step after the last frame can overshoot the end, and morphing stays on there, so this
  // clamp is what holds the final shape.
  if (state.morphT >= kMorphEnd) state.morphT = kMorphEnd;

  if (state.showPath) {
    drawPath(kTrackedVertexA);
    drawPath(kTrackedVertexB);
  }

  computeControlPositions(state.scene.controlMesh, state.morphT, state.interpolationMode,
                          state.controlPositions);
  // The two weights sum to 1: morphT 0.25 gives 0.75 and 0.25.
  state.frameWeights.assign({1.0 - state.morphT, state.morphT});

  if (state.normalMapping) {
    updateNormalMapTexture(state.morphT);
    // While the morph runs the next frame's t is known: its blend is made on
    // the atlas's worker while this frame draws.
    if (state.morphing) startNextBlend(std::min(state.morphT + kMorphStep, kMorphEnd));
  } else {
    plainLightingState();
  }

  placePatches(state.scene.patches, state.scene.controlMesh, state.controlPositions,
               state.frameWeights);
  const PatchDrawSettings settings = makePatchDrawSettings(state);
  for (Patch& patch : state.scene.patches) {
    drawPatch(patch, state.lightVector, settings, state.drawArrays);
  }

  if (state.morphing) state.morphT += kMorphStep;
}
