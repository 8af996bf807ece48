#pragma once

#include <string>

#include "render/offscreen.h"
#include "tools/render/options.h"
#include "tools/render/picture.h"

// The GL side of prelune-render: an offscreen context brought to the state
// the viewer's window has after start-up, driven through the viewer's own
// callbacks and operations.

// Makes a width by height offscreen context, runs initRenderer and sets
// the viewer's fixed start-up state. Expects the scene in appState and the
// working directory to be the data folder (the renderer reads the atlases
// from there). Returns false with a one-line message when no context can be
// made; a missing extension or atlas image ends the program in the
// renderer's own way.
bool startRenderSession(int width, int height, OffscreenContext& context, std::string& error);

// Applies the view settings of `options` the way the viewer's keys, menus
// and mouse do: the display level (selectLevel on every patch), the atlas
// size (the size menu), normal mapping, path display, interpolation mode,
// the light angle (placed by the idle step) and the rotation. Needs a
// started session.
void applyViewSettings(const RenderOptions& options);

// Sets appState.displayLevel and selects it on every patch, as the level
// keys do.
void selectDisplayLevel(int level);

// Switches the atlas to `textureSize` (256, 512 or 1024) through the size
// menu.
void selectAtlasSize(int textureSize);


// One frame as the viewer's display callback draws it (clear, drawScene;
// no window, so no swap), then glFinish.
void drawViewerFrame();

// Draws the frame of morph parameter t: the geometry at t and the atlas
// blended at t, exactly as a running morph draws the frame of t. Leaves
// morphT at t (at most 1) and the morph stopped.
void drawStillFrame(double t);

// "Start Morph": morphT 0 and the morph clock running.
void startMorph();

// The morph parameter the next frame draws: morphT, clamped at 1 as the
// frame clamps it.
double nextFrameMorphParameter();

// Reads the colour buffer of a width by height context into `picture`, top
// row first. Reuses the picture's storage, so reading every frame of a run
// into the same picture allocates only for the first frame.
void readFramePicture(int width, int height, Picture& picture);
