#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/tga.h"
#include "render/gl.h"

// The renderer's one record: the GL texture names it makes at start-up and
// the atlas images it holds between a load and the next release. The
// renderer set-up (render/renderer.h) fills the names; the atlas
// (render/atlas.h) fills and empties the atlas part; the pass states bind
// the names.

// The two decoded images of the current atlas size and the blend of them
// that is uploaded. Filled by loadNormalMaps, emptied by releaseNormalMaps.
struct AtlasState {
  bool loaded = false;
  TgaImage startMap;
  TgaImage endMap;
  // startMap's width * height * components bytes in startMap's layout; the
  // source of every upload. Allocated without throwing so that exhausted
  // memory ends the program with a message.
  std::unique_ptr<std::uint8_t[]> blendBuffer;
  std::size_t blendBufferSize = 0;
};

struct RendererState {
  // Made once by initRenderer and never deleted.
  GLuint normalMapTexture = 0; // 2D atlas, texture unit 0
  GLuint cubeMapTexture = 0;   // normalization cube map, texture unit 1
  AtlasState atlas;
};

extern RendererState renderer;
