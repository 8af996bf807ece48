#include "render/atlas.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <new>
#include <system_error>
#include <utility>

#include "core/fatal.h"
#include "render/extensions.h"
#include "render/gl.h"
#include "render/renderer_state.h"

constexpr const char* kBlendAllocationFailed = "zelbrin: malloc failed in loadNormalMaps";

static std::size_t imageBytes(const TgaImage& image) {
  return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
         static_cast<std::size_t>(image.components);
}

// morphT runs 0.01 past 1 between the last frame and the next frame's
// clamp; a size chosen in between blends at 1, as that frame will.
static double clampBlendParameter(double t) { return std::clamp(t, 0.0, 1.0); }

// Blends into blendBuffer at t, already within [0, 1].
static void blendIntoBuffer(double t) {
  AtlasState& atlas = renderer.atlas;
  blendBytes(atlas.startMap.pixels.data(), atlas.endMap.pixels.data(), t,
             atlas.blendBuffer.get(), atlas.blendBufferSize);
  atlas.blendT = t;
}

// The worker's loop: one posted job at a time until stopped. A job posted
// before the stop is finished first.
static void runBlendWorker(BlendWorker* worker) {
  std::unique_lock<std::mutex> lock(worker->mutex);
  for (;;) {
    worker->wake.wait(lock, [worker] { return worker->stopping || worker->busy; });
    if (worker->busy) {
      const BlendJob job = worker->job;
      lock.unlock();
      blendBytes(job.start, job.end, job.t, job.out, job.count);
      lock.lock();
      worker->busy = false;
      worker->finished.notify_all();
    } else {
      return;
    }
  }
}

static void waitForBlendWorker(BlendWorker& worker) {
  std::unique_lock<std::mutex> lock(worker.mutex);
  worker.finished.wait(lock, [&worker] { return !worker.busy; });
}

// Posts `job` once the worker's previous job is done.
static void postBlendJob(BlendWorker& worker, const BlendJob& job) {
  {
    std::unique_lock<std::mutex> lock(worker.mutex);
    worker.finished.wait(lock, [&worker] { return !worker.busy; });
    worker.job = job;
    worker.busy = true;
  }
  worker.wake.notify_one();
}

// Makes the worker's buffer and thread when they do not exist yet; false
// when either cannot be made (the frame then blends on its own thread).
static bool prepareBlendWorker() {
  AtlasState& atlas = renderer.atlas;
  if (!atlas.nextBuffer) {
    atlas.nextBuffer.reset(new (std::nothrow) std::uint8_t[atlas.blendBufferSize]);
    if (!atlas.nextBuffer) return false;
  }
  if (atlas.worker) return true;
  std::unique_ptr<BlendWorker> worker(new (std::nothrow) BlendWorker);
  if (!worker) return false;
  try {
    worker->thread = std::thread(runBlendWorker, worker.get());
  } catch (const std::system_error&) {
    return false;
  }
  atlas.worker = std::move(worker);
  return true;
}

static void bindAtlasOnUnitZero() {
  ext.glActiveTextureARB(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, renderer.normalMapTexture);
}

void loadNormalMaps(int sizeIndex, double t) {
  AtlasState& atlas = renderer.atlas;
  assert(!atlas.loaded && "releaseNormalMaps comes before loadNormalMaps");
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  AtlasPair pair;
  std::string error;
  if (!readAtlasPair(sizeIndex, std::string(), pair, error)) fatalError(error, stdout);

  const std::size_t bytes = imageBytes(pair.startMap);
  assert(pair.startMap.pixels.size() == bytes && pair.endMap.pixels.size() == bytes &&
         "readTga gives width * height * components bytes");
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bytes]);
  if (!buffer) fatalError(kBlendAllocationFailed, stderr);

  atlas.startMap = std::move(pair.startMap);
  atlas.endMap = std::move(pair.endMap);
  atlas.blendBuffer = std::move(buffer);
  atlas.blendBufferSize = bytes;
  atlas.loaded = true;
  blendIntoBuffer(clampBlendParameter(t));

  bindAtlasOnUnitZero();
  const TgaImage& layout = atlas.startMap;
  gluBuild2DMipmaps(GL_TEXTURE_2D, layout.components, layout.width, layout.height, layout.format,
                    GL_UNSIGNED_BYTE, atlas.blendBuffer.get());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  reportGlError();
}

void updateNormalMapTexture(double t) {
  AtlasState& atlas = renderer.atlas;
  if (!atlas.loaded) return;
  const double blendT = clampBlendParameter(t);
  if (atlas.blendT != blendT) {
    if (atlas.nextPosted && atlas.nextT == blendT) {
      waitForBlendWorker(*atlas.worker);
      std::swap(atlas.blendBuffer, atlas.nextBuffer);
      atlas.blendT = blendT;
      atlas.nextPosted = false;
    } else {
      // A blend the worker may still be making for another t goes to
      // nextBuffer; this one to blendBuffer.
      blendIntoBuffer(blendT);
    }
  }
  bindAtlasOnUnitZero();
  const TgaImage& layout = atlas.startMap;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, layout.width, layout.height, layout.format,
                  GL_UNSIGNED_BYTE, atlas.blendBuffer.get());
}

void startNextBlend(double t) {
  AtlasState& atlas = renderer.atlas;
  if (!atlas.loaded) return;
  const double blendT = clampBlendParameter(t);
  if (atlas.blendT == blendT || (atlas.nextPosted && atlas.nextT == blendT)) return;
  if (!prepareBlendWorker()) return;
  BlendJob job;
  job.start = atlas.startMap.pixels.data();
  job.end = atlas.endMap.pixels.data();
  job.out = atlas.nextBuffer.get();
  job.count = atlas.blendBufferSize;
  job.t = blendT;
  postBlendJob(*atlas.worker, job);
  atlas.nextPosted = true;
  atlas.nextT = blendT;
}

void releaseNormalMaps() {
  // The worker goes first: it may still be reading the images.
  renderer.atlas.worker.reset();
  renderer.atlas = AtlasState{};
}

BlendWorker::~BlendWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  if (thread.joinable()) thread.join();
}
