// The per-frame CPU work of drawing patches: weights and corners handed
// over, rebuild, vertex array, light directions and face normals. The
// counter "per_vertex" is the time per grid vertex of one drawing.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "patch/build.h"
#include "patch/evaluate.h"
#include "patch/level.h"

namespace {

constexpr int kLevel = 5;
constexpr int kScenePatchCount = 64;
constexpr double kCoordinateRange = 1.0;

DoubleArray makeRandomGrid(int maxLevel, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> coordinate(-kCoordinateRange, kCoordinateRange);
  DoubleArray grid(static_cast<std::size_t>(computeVertexCount(maxLevel)) * 3);
  for (double& value : grid) value = coordinate(engine);
  return grid;
}

Patch makeBenchPatch(unsigned seed) {
  Patch patch = makePatch(makeRandomGrid(kLevel, seed), makeRandomGrid(kLevel, seed + 1), kLevel);
  patch.lightVec = Vec3d{70.0, 0.0, 70.0};
  return patch;
}

// One frame of one patch, as render does it before its GL calls.
void drawPatchOnCpu(Patch& patch, const DoubleArray& weights, bool withLightDirections, PatchArrays& arrays) {
  setWeights(patch, weights);
  pinCorners(patch, Vec3d{0, 0, 0}, Vec3d{1, 0, 0}, Vec3d{0, 1, 0});
  rebuildPositions(patch);
  computePatchArrays(patch, withLightDirections, arrays);
}

void setPerVertexCounter(benchmark::State& state, std::size_t verticesPerIteration) {
  state.counters["per_vertex"] = benchmark::Counter(static_cast<double>(verticesPerIteration),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// Argument: 1 with light directions (normal mapping on), 0 without.
void BM_PatchFrameLevel5(benchmark::State& state) {
  const bool withLightDirections = state.range(0) != 0;
  Patch patch = makeBenchPatch(1u);
  PatchArrays arrays;
  const DoubleArray weights{0.3, 0.7};
  for (auto _ : state) {
    drawPatchOnCpu(patch, weights, withLightDirections, arrays);
    benchmark::DoNotOptimize(arrays.faceNormals.data());
    benchmark::ClobberMemory();
  }
  setPerVertexCounter(state, patch.vertices.size());
}
BENCHMARK(BM_PatchFrameLevel5)->Arg(0)->Arg(1);

// A 64-patch level-5 scene. Argument: drawings per patch, 1 (normal mapping
// off) or 2 (normal mapping on: two passes, each with light directions).
void BM_SceneFrameLevel5(benchmark::State& state) {
  const int passes = static_cast<int>(state.range(0));
  const bool withLightDirections = passes > 1;
  std::vector<Patch> patches;
  for (int p = 0; p < kScenePatchCount; ++p) patches.push_back(makeBenchPatch(10u + 2u * p));
  PatchArrays arrays;
  const DoubleArray weights{0.3, 0.7};
  std::size_t vertexCount = 0;
  for (const Patch& patch : patches) vertexCount += patch.vertices.size();
  for (auto _ : state) {
    for (Patch& patch : patches) {
      for (int pass = 0; pass < passes; ++pass) {
        drawPatchOnCpu(patch, weights, withLightDirections, arrays);
        benchmark::DoNotOptimize(arrays.faceNormals.data());
        benchmark::ClobberMemory();
      }
    }
  }
  setPerVertexCounter(state, vertexCount * static_cast<std::size_t>(passes));
}
BENCHMARK(BM_SceneFrameLevel5)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
