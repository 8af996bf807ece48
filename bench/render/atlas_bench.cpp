// The per-frame atlas work at the largest size (1024 x 1024 BGR, 3 MiB):
// the byte-wise blend of the two images against a plain memcpy of the same
// bytes in the same run, and the glTexSubImage2D upload of level 0.
//
// BM_BlendAgainstMemcpy/<kernel> reports "blend_ms", "memcpy_ms" and
// "ratio" (blend time over memcpy time, both measured in the same
// iterations). BM_UpdateNormalMapTexture/0 is the upload alone (morph
// stopped), /1 the blend plus the upload (morph running).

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
  loadNormalMaps(kLargestAtlasSizeIndex);
  removeAtlasFolder(folder, previous);
  bench.ready = true;
  return true;
}

void BM_UpdateNormalMapTexture(benchmark::State& state) {
  if (!prepareAtlas()) {
    state.SkipWithError(bench.error.c_str());
    return;
  }
  appState.morphing = static_cast<int>(state.range(0));
  const double t = midwayMorphT();
  for (auto _ : state) {
    updateNormalMapTexture(t);
    glFinish();
  }
  appState.morphing = 0;
  state.SetLabel(state.range(0) != 0 ? "blend + upload" : "upload only");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAtlasBytes));
}
BENCHMARK(BM_UpdateNormalMapTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
