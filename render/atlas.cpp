#include "render/atlas.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <new>
#include <system_error>
#include <utility>

#include "app/state.h"
#include "core/fatal.h"
#include "render/extensions.h"
#include "render/gl.h"
#include "render/renderer_state.h"

constexpr const char* kBlendAllocationFailed = "zelbrin: malloc failed in loadNormalMaps";

struct AtlasFilePair {
  const char* start;
  const char* end;
};

// By size index: 1024, 512, 256 texels.
static const AtlasFilePair kAtlasFiles[kAtlasSizeCount] = {
    {"venus1024.tga", "tiger1024.tga"},
    {"venus512.tga", "tiger512.tga"},
    {"venus256.tga", "tiger256.tga"},
};

// The size index itself when it is in the table, else the start-up one.
static int atlasSizeIndex(int sizeIndex) {
  const bool listed = sizeIndex >= 0 && sizeIndex < kAtlasSizeCount;
  return listed ? sizeIndex : kStartupAtlasSizeIndex;
}

static const AtlasFilePair& atlasFiles(int sizeIndex) {
  return kAtlasFiles[atlasSizeIndex(sizeIndex)];
}

static std::size_t imageBytes(const TgaImage& image) {
  return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
         static_cast<std::size_t>(image.components);
}

static const char* formatName(unsigned format) {
  switch (format) {
    case kFormatBgr: return "BGR";
    case kFormatBgra: return "BGRA";
    case kFormatLuminance: return "grey";
    case kFormatColorIndex: return "indexed";
    case kFormatRgb: return "RGB";
    default: return "unknown format";
  }
}

// What kind of image a decode in `format` gives, as the shape line names it.
static const char* imageKindName(unsigned format) {
  switch (format) {
    case kFormatBgr:
    case kFormatBgra: return "true-colour";
    case kFormatLuminance: return "grey";
    case kFormatColorIndex: return "colour-indexed";
    default: return "unknown";
  }
}

static bool isTrueColour(const TgaInfo& info) {
  return info.format == kFormatBgr || info.format == kFormatBgra;
}

static std::string describeSize(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

static std::string describeLayout(const TgaImage& image) {
  return describeSize(image.width, image.height) + " " + formatName(image.format);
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

int findAtlasSizeIndex(int textureSize) {
  for (int index = 0; index < kAtlasSizeCount; ++index) {
    if (kAtlasSizes[index].textureSize == textureSize) return index;
  }
  return kNoAtlasSize;
}

const char* startAtlasFileName(int sizeIndex) { return atlasFiles(sizeIndex).start; }

const char* endAtlasFileName(int sizeIndex) { return atlasFiles(sizeIndex).end; }

void loadNormalMaps(int sizeIndex) {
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
  blendIntoBuffer(clampBlendParameter(appState.morphT));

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

std::string atlasFilePath(const std::string& folder, const char* fileName) {
  if (folder.empty()) return fileName;
  return folder + "/" + fileName;
}

bool readImageFile(const std::string& path, int textureSize, TgaImage& image,
                   std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "ostavik: could not open \"" + path + "\"";
    return false;
  }
  TgaInfo info;
  std::string reason;
  bool usable = readTgaInfo(file, path.c_str(), info, &reason);
  if (usable) {
    error = describeAtlasShape(path, info, textureSize);
    if (!error.empty()) {
      std::fclose(file);
      return false;
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(textureSize) * textureSize;
    usable = readTga(file, path.c_str(), pixels, image, &reason);
  }
  std::fclose(file);
  if (!usable) error = "ostavik: could not decode \"" + path + "\" (" + reason + ")";
  return usable;
}

bool readAtlasPair(int sizeIndex, const std::string& folder, AtlasPair& pair,
                   std::string& error) {
  const int textureSize = kAtlasSizes[atlasSizeIndex(sizeIndex)].textureSize;
  const std::string startPath = atlasFilePath(folder, startAtlasFileName(sizeIndex));
  const std::string endPath = atlasFilePath(folder, endAtlasFileName(sizeIndex));
  AtlasPair read;
  if (!readImageFile(startPath, textureSize, read.startMap, error)) return false;
  if (!readImageFile(endPath, textureSize, read.endMap, error)) return false;
  error = describeAtlasMismatch(startPath, read.startMap, endPath, read.endMap);
  if (!error.empty()) return false;
  pair = std::move(read);
  return true;
}

std::string describeAtlasShape(const std::string& path, const TgaInfo& info, int textureSize) {
  if (isTrueColour(info) && info.width == textureSize && info.height == textureSize) {
    return std::string();
  }
  return "ostavik: \"" + path + "\" is a " + describeSize(info.width, info.height) + " " +
         imageKindName(info.format) + " image of " + std::to_string(info.depth) +
         " bits, expected a " + describeSize(textureSize, textureSize) +
         " true-colour image of 24 or 32 bits";
}

std::string describeAtlasMismatch(const std::string& startPath, const TgaImage& start,
                                  const std::string& endPath, const TgaImage& end) {
  const bool same = start.width == end.width && start.height == end.height &&
                    start.components == end.components && start.format == end.format;
  if (same) return std::string();
  return "ostavik: \"" + startPath + "\" is " + describeLayout(start) + " but \"" + endPath +
         "\" is " + describeLayout(end);
}

void updateAllTileCoords(int textureSize, int tileInterior) {
  AppState& state = appState;
  const int edgeVertices = static_cast<int>(std::pow(2.0, state.maxLevel)) + 1;
  assert(static_cast<int>(state.patches.size()) >= state.patchCount &&
         "every counted patch exists");
  for (int k = 0; k < state.patchCount; ++k) {
    DoubleArray coords;
    computeTileCoords(edgeVertices, k, coords, textureSize, tileInterior);
    state.patches[static_cast<std::size_t>(k)].texCoords = std::move(coords);
  }
}
