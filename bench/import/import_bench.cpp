// Imports of drawn meshes of 30,000 to 41,000 vertices: a dumbbell with a
// thin neck into a hand with long fingers (icosphere level 6, 40,962
// vertices each), and a four-legged animal into a standing figure with its
// arms close beside the body (implicit surfaces, about 31,000 each).
//
// BM_ImportCommand runs `prelune-scene import` whole on the dumbbell and
// the hand, from OBJ files to the scene folder, and reports its wall time
// and the CPU time of the process ("cpu_s"; the two sphere maps run side
// by side). BM_Correspondence times the normalising, aligning, centring
// and turning of both maps. BM_SampleAndMeasure/PAIR/LEVEL/RELAXED times
// the sampling of a pair (0: dumbbell and hand, 1: animal and figure) at
// levels 4, 5 and 6, regular (0) or relaxed (1, as the import does it),
// and reports beside it what it gives: "folded_a",
// "folded_b" (folded sample triangles, a count) and "coverage_a",
// "coverage_b" (percent of the bounding-box diagonal). BM_BakeAtlases
// times the six atlases of pair 0 at level 5.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "import/bake.h"
#include "import/measure.h"
#include "import/prepare.h"
#include "import/sample_relaxation.h"
#include "mesh/obj_writer.h"
#include "mesh/sphere_map.h"
#include "render/atlas.h"
#include "tests/mesh/test_shapes.h"
#include "tools/scene/import_command.h"

namespace {

constexpr int kMeshLevel = 6; // 10 * 4^6 + 2 = 40962 vertices
constexpr int kSceneLevel = 5;
constexpr int kPairCount = 2;
constexpr double kPercent = 100.0;

struct Pair {
  std::string paths[2];
  MeshWithMap meshes[2];
  bool mapped = false;
  MappedShape shapes[2];
  bool prepared = false;
};

struct Inputs {
  std::string dir;
  Pair pairs[kPairCount];
};

Inputs& inputs() {
  static Inputs made = [] {
    Inputs in;
    in.dir = (std::filesystem::temp_directory_path() / "prelune-import-bench").string();
    std::filesystem::create_directories(in.dir);
    const char* names[kPairCount][2] = {{"dumbbell.obj", "hand.obj"},
                                        {"quadruped.obj", "standing-figure.obj"}};
    in.pairs[0].meshes[0].mesh = makeDumbbell(kMeshLevel);
    in.pairs[0].meshes[1].mesh = makeHand(kMeshLevel);
    in.pairs[1].meshes[0].mesh = makeQuadruped();
    in.pairs[1].meshes[1].mesh = makeStandingFigure();
    std::string error;
    for (int p = 0; p < kPairCount; ++p) {
      for (int s = 0; s < 2; ++s) {
        in.pairs[p].paths[s] = in.dir + "/" + names[p][s];
        writeMeshObj(in.pairs[p].paths[s], in.pairs[p].meshes[s].mesh, "", error);
      }
    }
    return in;
  }();
  return made;
}

// Pair `index` with its sphere maps, made on first use.
Pair& mappedPair(int index) {
  Pair& pair = inputs().pairs[index];
  if (!pair.mapped) {
    for (int s = 0; s < 2; ++s) {
      SphereMapFigures figures;
      std::string error;
      computeSphereMap(pair.paths[s], pair.meshes[s].mesh, pair.meshes[s].spherePoints, figures,
                       {}, error);
    }
    pair.mapped = true;
  }
  return pair;
}

// Pair `index` ready to be sampled, made on first use.
Pair& preparedPair(int index) {
  Pair& pair = mappedPair(index);
  if (!pair.prepared) {
    CorrespondenceReport report;
    std::string error;
    prepareShapes(pair.meshes, pair.paths, CorrespondenceOptions(), pair.shapes, report, error);
    pair.prepared = true;
  }
  return pair;
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void BM_ImportCommand(benchmark::State& state) {
  Inputs& in = inputs();
  ImportCommandOptions options;
  options.meshA = in.pairs[0].paths[0];
  options.meshB = in.pairs[0].paths[1];
  options.outputDir = in.dir + "/scene";
  options.force = true;
  std::FILE* sink = std::fopen("/dev/null", "w");
  double cpu = 0.0;
  for (auto _ : state) {
    const double before = processCpuSeconds();
    if (runImportCommand(options, sink, sink) != 0) state.SkipWithError("import failed");
    cpu += processCpuSeconds() - before;
  }
  std::fclose(sink);
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ImportCommand)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Correspondence(benchmark::State& state) {
  Pair& pair = mappedPair(0);
  for (auto _ : state) {
    MappedShape shapes[2];
    CorrespondenceReport report;
    std::string error;
    prepareShapes(pair.meshes, pair.paths, CorrespondenceOptions(), shapes, report, error);
    benchmark::DoNotOptimize(shapes);
  }
}
BENCHMARK(BM_Correspondence)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SampleAndMeasure(benchmark::State& state) {
  Pair& pair = preparedPair(static_cast<int>(state.range(0)));
  const int level = static_cast<int>(state.range(1));
  const bool relaxed = state.range(2) != 0;
  const BaseMesh base = makeSphereBaseMesh(kSphereBasePatchCount);
  SphereSampling sampling;
  SampledScene scene;
  SampleRelaxationFigures figures;
  for (auto _ : state) {
    sampling = relaxed ? relaxSphereSampling(base, level, pair.shapes, {}, figures)
                       : makeSphereSampling(base, level);
    scene = sampleScene(sampling, pair.shapes);
    benchmark::DoNotOptimize(scene);
  }
  state.counters["sweeps"] = figures.sweepCount;
  state.counters["moved"] = figures.movedPointCount;
  state.counters["mended"] = figures.mendedPointCount;
  const char* letters[2] = {"a", "b"};
  for (int s = 0; s < 2; ++s) {
    const SampledSurface surface = makeSampledSurface(scene.grids[s], level);
    state.counters[std::string("coverage_") + letters[s]] =
        kPercent * computeLargestDistance(pair.shapes[s].mesh.positions, surface) /
        computeBoxDiagonal(pair.shapes[s].mesh.positions);
    state.counters[std::string("folded_") + letters[s]] =
        countFoldedSamples(sampling, scene.grids[s], pair.shapes[s]);
  }
}
BENCHMARK(BM_SampleAndMeasure)
    ->ArgsProduct({{0, 1}, {4, 5, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_BakeAtlases(benchmark::State& state) {
  Pair& pair = preparedPair(0);
  const SphereSampling sampling =
      makeSphereSampling(makeSphereBaseMesh(kSphereBasePatchCount), kSceneLevel);
  for (auto _ : state) {
    for (const AtlasSize& size : kAtlasSizes) {
      for (const MappedShape& shape : pair.shapes) {
        TgaImage image = bakeNormalAtlas(sampling, shape, size.textureSize, size.tileInterior);
        benchmark::DoNotOptimize(image);
      }
    }
  }
}
BENCHMARK(BM_BakeAtlases)->Unit(benchmark::kMillisecond);

} // namespace
