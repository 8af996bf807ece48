#include "morph/frame.h"

#include <algorithm>

#include "morph/path.h"
#include "render/patch_draw.h"
#include "patch/evaluate.h"
#include "render/atlas.h"
#include "render/combiners.h"

void renderFrame() {
  AppState& state = appState;
  if (state.morphT >= kMorphEnd) state.morphT = kMorphEnd;

  if (state.showPath) {
    drawPath(kTrackedVertexA);
    drawPath(kTrackedVertexB);
  }

  computeControlPositions(state.controlMesh, state.morphT, state.interpolationMode,
                          state.controlPositions);
  state.frameWeights.assign({1.0 - state.morphT, state.morphT});

  if (state.normalMapping) {
    updateNormalMapTexture(state.morphT);
    // While the morph runs the next frame's t is known: its blend is made on
    // the atlas's worker while this frame draws.
    if (state.morphing) startNextBlend(std::min(state.morphT + kMorphStep, kMorphEnd));
  } else {
    plainLightingState();
  }

  placePatches(state.patches, state.controlMesh, state.controlPositions, state.frameWeights);
  for (int p = 0; p < state.patchCount; ++p) drawPatch(p, state.lightVector);

  if (state.morphing) state.morphT += kMorphStep;
}
