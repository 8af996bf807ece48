#pragma once

#include "app/state.h"
#include "scene/place.h"

// One frame: clamps morphT, draws the paths, moves the control mesh, hands
// weights and corners to every patch, sets the texture state, draws every
// patch and advances the morph clock.
void renderFrame();
