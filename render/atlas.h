#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/vec3d.h"
#include "image/tga.h"
#include "scene/atlas_files.h"
#include "patch/tile_coords.h"
#include "scene/atlas_size.h"

// Reads the pair of one size from the working directory (readAtlasPair),
// blends it at t (taken within [0, 1]), builds the texture renderer.normalMapTexture
// with its mipmaps on unit 0 (GL_CLAMP, GL_LINEAR) and leaves it bound
// there. Expects no images to be held. Ends the program with the line of
// readAtlasPair on stdout when the pair cannot be used, and with a line on
// stderr when the blend buffer cannot be allocated.
void loadNormalMaps(int sizeIndex, double t);

// Replaces level 0 of normalMapTexture with the blend buffer, on unit 0
// (left active). When the buffer holds the blend of another t (t taken
// within [0, 1]), remakes it at t first: it takes the worker's blend when
// one was started for exactly this t (waiting for it to finish), else
// blends here. The uploaded bytes are always the blend at t. Does nothing
// when no images are loaded.
void updateNormalMapTexture(double t);

// Starts making the blend at t (taken within [0, 1]) on the atlas's worker
// thread, for a later updateNormalMapTexture(t); the frame calls it while
// the morph runs, with the next frame's t, before it draws. Does nothing
// when no images are loaded, when the buffer or a started blend already
// is for t, or when the worker's buffer cannot be allocated. Waits for a
// blend still running for another t before it starts this one.
void startNextBlend(double t);

// Stops the worker, then frees both images and the blend buffers; the
// record is empty afterwards.
void releaseNormalMaps();

// blend[i] = trunc(start[i] * (1 - t) + end[i] * t), byte by byte, equal to
// the double-precision formula for every t in [0, 1] (render/blend.h).
void blendBytes(const std::uint8_t* start, const std::uint8_t* end, double t,
                std::uint8_t* out, std::size_t count);
