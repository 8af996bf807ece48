// The spherical map of scan-like meshes through a working mesh, stage by
// stage: the hand and the dumbbell of the mesh tests (icosphere level 5)
// with every face cut into s^2 triangles and roughened by a quarter of
// each vertex's shortest edge, s = 5 giving 256,002 vertices and s = 10
// 1,024,002, mapped through a working mesh of 32,768 vertices (a level-5
// scene of 32 patches). Counters: seconds of each stage (wall), the
// splits that needed their region spread out, the working meshes made
// again smaller, whether the mesh was mapped whole after all, and the
// flipped faces (must be 0).
#include <benchmark/benchmark.h>

#include <functional>

#include "mesh/check.h"
#include "mesh/normalise.h"
#include "mesh/sphere_map_large.h"
#include "tests/mesh/scan_shapes.h"
#include "tests/mesh/test_shapes.h"

constexpr int kShapeLevel = 5;
constexpr int kWorkingVertexCount = 32768;
constexpr double kRoughness = 0.25; // of each vertex's shortest edge

static void BM_LargeSphereMap(benchmark::State& state, std::function<TriangleMesh(int)> draw) {
  TriangleMesh mesh = subdivideFaces(draw(kShapeLevel), static_cast<int>(state.range(0)));
  roughenSurface(mesh, kRoughness, 1u);
  MeshCheckReport report;
  MeshTransform transform;
  std::string error;
  if (!checkMesh("bench", mesh, report, error) ||
      !computeNormalisingTransform("bench", mesh, transform, error)) {
    return state.SkipWithError(error.c_str());
  }
  applyTransform(transform, mesh);
  LargeSphereMapFigures figures;
  for (auto _ : state) {
    Vec3dArray points;
    if (!computeLargeSphereMap("bench", mesh, kWorkingVertexCount, points, figures, {}, error)) {
      return state.SkipWithError(error.c_str());
    }
    benchmark::DoNotOptimize(points.data());
  }
  state.counters["vertices"] = countVertices(mesh);
  state.counters["reduce_s"] = figures.reduceSeconds;
  state.counters["map_s"] = figures.workingMapSeconds;
  state.counters["carry_s"] = figures.carrySeconds;
  state.counters["split_s"] = figures.splitSeconds;
  state.counters["pull_s"] = figures.pullSeconds;
  state.counters["spread"] = figures.spreadSplitCount;
  state.counters["smaller"] = figures.smallerWorkingMeshCount;
  state.counters["whole"] = figures.wholeMapReason.empty() ? 0 : 1;
  state.counters["flips"] = figures.map.flippedFaceCount;
}
BENCHMARK_CAPTURE(BM_LargeSphereMap, hand, makeHand)
    ->Arg(5)->Arg(10)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_LargeSphereMap, dumbbell, makeDumbbell)
    ->Arg(5)->Arg(10)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
