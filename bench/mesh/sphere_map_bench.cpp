// Time of the spherical map for drawn shapes of about 2,500, 10,000 and
// 41,000 vertices, and for the bunny when scripts/fetch_models.sh has
// fetched it. Each run also reports the map's figures as counters:
// flipped faces (must be 0), the area-ratio spread p99/p1 and the worst
// ratio, and the seconds of each stage. Run from the project root.
#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>

#include "mesh/check.h"
#include "mesh/normalise.h"
#include "mesh/read.h"
#include "mesh/sphere_map.h"
#include "tests/mesh/test_shapes.h"

constexpr const char* kBunnyPath = ".cache/models/bunny.obj";

static void runSphereMap(benchmark::State& state, const TriangleMesh& input) {
  TriangleMesh mesh = input;
  MeshCheckReport checkReport;
  MeshTransform transform;
  std::string error;
  if (!checkMesh("bench", mesh, checkReport, error) ||
      !computeNormalisingTransform("bench", mesh, transform, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  applyTransform(transform, mesh);
  SphereMapFigures figures;
  for (auto _ : state) {
    Vec3dArray points;
    if (!computeSphereMap("bench", mesh, points, figures, {}, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(points.data());
  }
  state.counters["vertices"] = countVertices(mesh);
  state.counters["flips"] = figures.flippedFaceCount;
  state.counters["spread"] = figures.areaRatioSpread;
  state.counters["worst"] = figures.worstAreaRatio;
  state.counters["simplify_s"] = figures.simplifySeconds;
  state.counters["refine_s"] = figures.refineSeconds;
  state.counters["relax_s"] = figures.relaxSeconds;
  state.counters["sweeps"] = figures.relaxSweepCount;
}

static void BM_SphereMapShape(benchmark::State& state, std::function<TriangleMesh(int)> make) {
  runSphereMap(state, make(static_cast<int>(state.range(0))));
}

static void BM_SphereMapBunny(benchmark::State& state) {
  if (!std::ifstream(kBunnyPath).good()) {
    state.SkipWithError("the bunny is missing: run scripts/fetch_models.sh");
    return;
  }
  TriangleMesh mesh;
  MeshReadReport report;
  std::string error;
  if (!readMesh(kBunnyPath, mesh, report, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  runSphereMap(state, mesh);
}

// Levels 4, 5, 6: 2,562, 10,242 and 40,962 vertices.
BENCHMARK_CAPTURE(BM_SphereMapShape, hand, makeHand)
    ->DenseRange(4, 6)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_SphereMapShape, spiky_star, makeSpikyStar)
    ->DenseRange(4, 6)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_SphereMapShape, dumbbell, makeDumbbell)
    ->DenseRange(4, 6)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_SphereMapShape, u_tube, makeUTube)
    ->DenseRange(4, 6)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SphereMapBunny)->Iterations(1)->Unit(benchmark::kSecond);
