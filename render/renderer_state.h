#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "image/tga.h"
#include "render/gl.h"

// The renderer's one record: the GL texture names it makes at start-up and
// the atlas images it holds between a load and the next release. The
// renderer set-up (render/renderer.h) fills the names; the atlas
// (render/atlas.h) fills and empties the atlas part; the pass states bind
// the names.

// One blend for the worker: `count` bytes of `start` and `end` at t into
// `out`.
struct BlendJob {
  const std::uint8_t* start = nullptr;
  const std::uint8_t* end = nullptr;
  std::uint8_t* out = nullptr;
  std::size_t count = 0;
  double t = 0.0;
};

// The thread that makes the next frame's blend while the current frame
// draws. The GL thread posts one job at a time and waits for it before it
// posts another or reads its bytes; the worker touches nothing else.
// Destroying the record stops and joins the thread.
struct BlendWorker {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;     // a posted job or the stop, for the worker
  std::condition_variable finished; // the job done, for the GL thread
  BlendJob job;
  bool busy = false;                // job posted and not yet done
  bool stopping = false;

  BlendWorker() = default;
  BlendWorker(const BlendWorker&) = delete;
  BlendWorker& operator=(const BlendWorker&) = delete;
  ~BlendWorker();
};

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
  double blendT = 0.0;             // the t blendBuffer holds the blend of

  // The blend made ahead by the worker: nextBuffer (blendBufferSize bytes,
  // made with the worker) receives the blend at nextT while nextPosted.
  std::unique_ptr<std::uint8_t[]> nextBuffer;
  bool nextPosted = false;
  double nextT = 0.0;
  // Last, so that it is destroyed (and its thread joined) before the
  // images and buffers it reads and writes.
  std::unique_ptr<BlendWorker> worker;
};

struct RendererState {
  // Made once by initRenderer and never deleted.
  GLuint normalMapTexture = 0; // 2D atlas, texture unit 0
  GLuint cubeMapTexture = 0;   // normalization cube map, texture unit 1
  AtlasState atlas;
};

extern RendererState renderer;
