// Time of reduceMesh on scan-like meshes (the hand of the mesh tests,
// icosphere level 5, every face cut into s^2 triangles and roughened by a
// quarter of each vertex's shortest edge): s = 5 gives 256,002 vertices,
// s = 10 1,024,002. Each is reduced to 32,768 vertices, the working mesh
// of a level-5 scene of 32 patches. Counters: the vertices and faces
// kept.
#include <benchmark/benchmark.h>

#include "mesh/reduce.h"
#include "tests/mesh/scan_shapes.h"
#include "tests/mesh/test_shapes.h"

constexpr int kShapeLevel = 5;
constexpr int kTargetVertexCount = 32768;
constexpr double kRoughness = 0.25; // of each vertex's shortest edge

static void BM_ReduceScan(benchmark::State& state) {
  TriangleMesh mesh = subdivideFaces(makeHand(kShapeLevel), static_cast<int>(state.range(0)));
  roughenSurface(mesh, kRoughness, 1u);
  TriangleMesh reduced;
  IntArray kept;
  ReductionHistory history;
  for (auto _ : state) {
    reduceMesh(mesh, kTargetVertexCount, reduced, kept, history);
    benchmark::DoNotOptimize(reduced.triangles.data());
  }
  state.counters["vertices"] = countVertices(reduced);
  state.counters["faces"] = countTriangles(reduced);
}
BENCHMARK(BM_ReduceScan)->Arg(5)->Arg(10)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
