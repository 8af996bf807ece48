// The per-frame atlas work at the largest size (1024 x 1024 BGR, 3 MiB):
// the byte-wise blend of the two images against a plain memcpy of the same
// bytes in the same run, and the glTexSubImage2D upload of level 0.
//
// BM_BlendAgainstMemcpy/<kernel> reports "blend_ms", "memcpy_ms" and
// "ratio" (blend time over memcpy time, both measured in the same
// iterations). BM_UpdateNormalMapTexture/0 is the upload alone (the same
// t again), /1 the blend plus the upload (a new t every call).
// BM_AtlasUploadPath compares the upload from client memory with one
// through a pixel buffer object.

#include <benchmark/benchmark.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/state.h"
#include "image/tga_write.h"
#include "render/atlas.h"
#include "render/blend.h"
#include "render/extensions.h"
#include "render/gl.h"
#include "render/offscreen.h"
#include "render/renderer.h"
#include "render/renderer_state.h"

namespace {

constexpr int kAtlasEdge = kAtlasSizes[kLargestAtlasSizeIndex].textureSize;
constexpr int kBgrComponents = 3;
constexpr std::size_t kAtlasBytes =
    static_cast<std::size_t>(kAtlasEdge) * kAtlasEdge * kBgrComponents;
constexpr int kContextEdge = 64;
constexpr double kMorphStep = 0.01;
constexpr int kMorphStepsToMidway = 37;
constexpr double kMilliseconds = 1e3;

// A normal map of gentle bumps: flat (128, 128, 255) in a checker of
// `flatCell` texels, sine bumps elsewhere. Two calls with different
// frequencies give two plausible, different atlases.
std::vector<std::uint8_t> makeNormalMap(double fx, double fy, int flatCell) {
  std::vector<std::uint8_t> bytes(kAtlasBytes);
  for (int y = 0; y < kAtlasEdge; ++y) {
    for (int x = 0; x < kAtlasEdge; ++x) {
      double nx = 0.5 * std::sin(x * fx) * std::cos(y * fy);
      double ny = 0.4 * std::sin(y * fy * 2.0 + x * fx * 0.5);
      if ((x / flatCell + y / flatCell) % 3 == 0) nx = ny = 0.0;
      const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
      const auto encode = [](double v) { return static_cast<std::uint8_t>(v * 127.0 + 128.0); };
      std::uint8_t* texel = &bytes[(static_cast<std::size_t>(y) * kAtlasEdge + x) * 3];
      texel[0] = encode(nz);  // B, G, R as the TGA files store them
      texel[1] = encode(ny);
      texel[2] = encode(nx);
    }
  }
  return bytes;
}

double midwayMorphT() {
  double t = 0.0;
  for (int k = 0; k < kMorphStepsToMidway; ++k) t += kMorphStep;
  return t;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BlendAgainstMemcpy(benchmark::State& state) {
  const BlendKernel kernel = kAllBlendKernels[state.range(0)];
  if (!isBlendKernelAvailable(kernel)) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  state.SetLabel(blendKernelName(kernel));
  const std::vector<std::uint8_t> start = makeNormalMap(0.05, 0.03, 128);
  const std::vector<std::uint8_t> end = makeNormalMap(0.11, 0.07, 96);
  std::vector<std::uint8_t> out(kAtlasBytes);
  std::vector<std::uint8_t> copy(kAtlasBytes);
  const double t = midwayMorphT();
  double blendSeconds = 0.0;
  double copySeconds = 0.0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    blendBytesWith(kernel, start.data(), end.data(), t, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    const double blend = secondsSince(begin);

    begin = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), start.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    copySeconds += secondsSince(begin);
    blendSeconds += blend;
    state.SetIterationTime(blend);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["blend_ms"] = blendSeconds / iterations * kMilliseconds;
  state.counters["memcpy_ms"] = copySeconds / iterations * kMilliseconds;
  state.counters["ratio"] = blendSeconds / copySeconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAtlasBytes));
}
BENCHMARK(BM_BlendAgainstMemcpy)
    ->DenseRange(0, static_cast<int>(std::size(kAllBlendKernels)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// An offscreen context with the 1024 pair loaded from a temporary folder.
struct AtlasBench {
  OffscreenContext context;
  std::string error;
  bool ready = false;
};

AtlasBench bench;

bool writeAtlasFile(const char* name, std::vector<std::uint8_t> pixels) {
  TgaImage image;
  image.width = kAtlasEdge;
  image.height = kAtlasEdge;
  image.components = kBgrComponents;
  image.format = kFormatBgr;
  image.pixels = std::move(pixels);
  return writeTga(name, image, TgaEncoding::kRaw, bench.error);
}

// Removes the pair and the folder and returns to the previous working
// directory; the loaded images live on in memory.
void removeAtlasFolder(const char* folder, const char* previous) {
  std::remove(startAtlasFileName(kLargestAtlasSizeIndex));
  std::remove(endAtlasFileName(kLargestAtlasSizeIndex));
  if (chdir(previous) == 0) rmdir(folder);
}

bool prepareAtlas() {
  if (bench.ready) return true;
  if (!makeOffscreenContext(kContextEdge, kContextEdge, bench.context, bench.error)) return false;
  char previous[PATH_MAX];
  char folder[] = "/tmp/prelune-atlas-bench-XXXXXX";
  if (getcwd(previous, sizeof previous) == nullptr || mkdtemp(folder) == nullptr ||
      chdir(folder) != 0) {
    bench.error = "cannot make a temporary folder";
    return false;
  }
  if (!writeAtlasFile(startAtlasFileName(kLargestAtlasSizeIndex), makeNormalMap(0.05, 0.03, 128)) ||
      !writeAtlasFile(endAtlasFileName(kLargestAtlasSizeIndex), makeNormalMap(0.11, 0.07, 96))) {
    removeAtlasFolder(folder, previous);
    return false;
  }
  resolveEntryPoints();
  glGenTextures(1, &renderer.normalMapTexture);
  appState.morphT = midwayMorphT();
  loadNormalMaps(kLargestAtlasSizeIndex, appState.morphT);
  removeAtlasFolder(folder, previous);
  bench.ready = true;
  return true;
}

void BM_UpdateNormalMapTexture(benchmark::State& state) {
  if (!prepareAtlas()) {
    state.SkipWithError(bench.error.c_str());
    return;
  }
  // The same t again only uploads; two t in turn blend before each upload.
  const bool blending = state.range(0) != 0;
  const double t = midwayMorphT();
  const double other = t + kMorphStep;
  bool even = true;
  for (auto _ : state) {
    updateNormalMapTexture(blending && !even ? other : t);
    glFinish();
    even = !even;
  }
  state.SetLabel(blending ? "blend + upload" : "upload only");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAtlasBytes));
}
BENCHMARK(BM_UpdateNormalMapTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The buffer entry points a pixel-buffer upload needs, resolved by name.
struct PixelBufferEntryPoints {
  PFNGLGENBUFFERSPROC genBuffers = nullptr;
  PFNGLBINDBUFFERPROC bindBuffer = nullptr;
  PFNGLBUFFERDATAPROC bufferData = nullptr;
  PFNGLMAPBUFFERRANGEPROC mapBufferRange = nullptr;
  PFNGLUNMAPBUFFERPROC unmapBuffer = nullptr;
  PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
};

bool resolvePixelBufferEntryPoints(PixelBufferEntryPoints& gl) {
  return resolveProcAddress("glGenBuffers", gl.genBuffers) &&
         resolveProcAddress("glBindBuffer", gl.bindBuffer) &&
         resolveProcAddress("glBufferData", gl.bufferData) &&
         resolveProcAddress("glMapBufferRange", gl.mapBufferRange) &&
         resolveProcAddress("glUnmapBuffer", gl.unmapBuffer) &&
         resolveProcAddress("glDeleteBuffers", gl.deleteBuffers);
}

// What the GL thread spends per frame to put a finished 1024 blend into
// level 0. /0: glTexSubImage2D from the blend buffer in client memory, as
// the frame does. /1: through a pixel buffer object, as a worker writing
// straight into a mapped buffer would need: map (invalidating), unmap,
// glTexSubImage2D from the buffer. The blend itself (the memcpy here,
// which a worker would do off the GL thread) is not timed. Both + glFinish.
void BM_AtlasUploadPath(benchmark::State& state) {
  if (!prepareAtlas()) {
    state.SkipWithError(bench.error.c_str());
    return;
  }
  PixelBufferEntryPoints gl;
  if (!resolvePixelBufferEntryPoints(gl)) {
    state.SkipWithError("no buffer entry points");
    return;
  }
  const bool throughBuffer = state.range(0) != 0;
  const TgaImage& layout = renderer.atlas.startMap;
  const std::uint8_t* blend = renderer.atlas.blendBuffer.get();
  ext.glActiveTextureARB(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, renderer.normalMapTexture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLuint buffer = 0;
  if (throughBuffer) {
    gl.genBuffers(1, &buffer);
    gl.bindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    gl.bufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(kAtlasBytes), nullptr,
                  GL_STREAM_DRAW);
  }
  for (auto _ : state) {
    double seconds = 0.0;
    auto begin = std::chrono::steady_clock::now();
    const void* source = blend;
    if (throughBuffer) {
      void* mapped = gl.mapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0,
                                       static_cast<GLsizeiptr>(kAtlasBytes),
                                       GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
      seconds += secondsSince(begin);
      if (mapped == nullptr) {
        state.SkipWithError("glMapBufferRange failed");
        break;
      }
      std::memcpy(mapped, blend, kAtlasBytes);
      begin = std::chrono::steady_clock::now();
      gl.unmapBuffer(GL_PIXEL_UNPACK_BUFFER);
      source = nullptr;  // offset 0 in the bound buffer
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, layout.width, layout.height, layout.format,
                    GL_UNSIGNED_BYTE, source);
    glFinish();
    seconds += secondsSince(begin);
    state.SetIterationTime(seconds);
  }
  if (throughBuffer) {
    gl.bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl.deleteBuffers(1, &buffer);
  }
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
  state.SetLabel(throughBuffer ? "pixel buffer object" : "client memory");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAtlasBytes));
}
BENCHMARK(BM_AtlasUploadPath)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
