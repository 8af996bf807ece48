// Two meshes of 40,962 vertices each (the dumbbell and the hand of the
// mesh tests, icosphere level 6) into a level-5 scene of 32 patches with
// all six atlases.
//
// BM_ImportCommand runs `prelune-scene import` whole, from OBJ files to
// the scene folder, and reports its wall time and the CPU time of the
// process ("cpu_s"; the two sphere maps run side by side);
// BM_ImportCommandWithLandmarks imports the dumbbell against a turned copy of
// itself with 16 landmark pairs (the points of the dumbbell farthest along 16
// directions spread over the sphere, and the same points turned), and
// BM_ImportCommandTurnedPair the same pair without landmarks: the time
// goal of the landmarks is at most 1.5 times the time without. The others time
// one stage each on shapes mapped once beforehand: BM_Correspondence
// (normalise, align, centre and turn both maps), BM_SampleScene,
// BM_BakeAtlases (the six atlases) and BM_MeasureScene (coverage and
// folded sample triangles, reported as "coverage_a", "coverage_b" in
// percent of the box diagonal and "folded_a", "folded_b" in percent of
// the sample triangles). BM_LocateOnSphere times one point location on an
// even and on a crowded spherical map.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "import/bake.h"
#include "import/measure.h"
#include "import/prepare.h"
#include "import/sample_relaxation.h"
#include "import/sphere_locator.h"
#include "core/vec3d_math.h"
#include "mesh/obj_writer.h"
#include "mesh/sphere_map.h"
#include "render/atlas.h"
#include "tests/mesh/test_shapes.h"
#include "tools/scene/import_command.h"

namespace {

constexpr int kMeshLevel = 6;   // 10 * 4^6 + 2 = 40962 vertices
constexpr int kSceneLevel = 5;
constexpr double kPercent = 100.0;
constexpr int kLandmarkCount = 16;
constexpr double kGoldenAngle = 2.399963229728653; // radians, pi (3 - sqrt 5)

struct Inputs {
  std::string dir;
  std::string paths[2];
  MeshWithMap meshes[2];
  bool mapped = false;
};

Inputs& inputs() {
  static Inputs made = [] {
    Inputs in;
    in.dir = (std::filesystem::temp_directory_path() / "prelune-import-bench").string();
    std::filesystem::create_directories(in.dir);
    in.paths[0] = in.dir + "/dumbbell.obj";
    in.paths[1] = in.dir + "/hand.obj";
    in.meshes[0].mesh = makeDumbbell(kMeshLevel);
    in.meshes[1].mesh = makeHand(kMeshLevel);
    std::string error;
    for (int s = 0; s < 2; ++s) writeMeshObj(in.paths[s], in.meshes[s].mesh, "", error);
    return in;
  }();
  return made;
}

// The inputs with their sphere maps, made on first use.
Inputs& mappedInputs() {
  Inputs& in = inputs();
  if (!in.mapped) {
    for (int s = 0; s < 2; ++s) {
      SphereMapFigures figures;
      std::string error;
      computeSphereMap(in.paths[s], in.meshes[s].mesh, in.meshes[s].spherePoints, figures, {},
                       error);
    }
    in.mapped = true;
  }
  return in;
}

struct Prepared {
  MappedShape shapes[2];
  SphereSampling sampling;
  SampledScene scene;
};

Prepared& prepared() {
  static Prepared made = [] {
    Prepared p;
    Inputs& in = mappedInputs();
    CorrespondenceReport report;
    std::string error;
    prepareShapes(in.meshes, in.paths, CorrespondenceOptions(), p.shapes, report, error);
    p.sampling = makeSphereSampling(makeSphereBaseMesh(kSphereBasePatchCount), kSceneLevel);
    p.scene = sampleScene(p.sampling, p.shapes);
    return p;
  }();
  return made;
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
  options.meshA = in.paths[0];
  options.meshB = in.paths[1];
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

// The vertex of `mesh` farthest along `direction` of those at least
// kLandmarkSpacing from every point of `taken`, which it joins.
constexpr double kLandmarkSpacing = 0.1; // model units
Vec3d findExtreme(const TriangleMesh& mesh, Vec3d direction, Vec3dArray& taken) {
  Vec3d best = mesh.positions[0];
  double bestReach = -1e300;
  for (const Vec3d& p : mesh.positions) {
    bool free = true;
    for (const Vec3d& t : taken) free &= computeLength(p - t) >= kLandmarkSpacing;
    if (free && dot(p, direction) > bestReach) {
      best = p;
      bestReach = dot(p, direction);
    }
  }
  taken.push_back(best);
  return best;
}

constexpr Vec3d kTurnDegrees = {20.0, 60.0, -30.0};

// The dumbbell turned by kTurnDegrees, written beside the inputs.
std::string writeTurnedHand(const Inputs& in) {
  const std::string path = in.dir + "/dumbbell-turned.obj";
  TriangleMesh turned = in.meshes[0].mesh;
  rotatePoints(makeRotationFromDegrees(kTurnDegrees), turned.positions);
  std::string error;
  writeMeshObj(path, turned, "", error);
  return path;
}

// kLandmarkCount points of the dumbbell along directions of a Fibonacci
// spiral, each paired with itself turned by kTurnDegrees.
std::string writeLandmarks(const Inputs& in) {
  const std::string path = in.dir + "/landmarks.txt";
  std::ofstream file(path);
  file.precision(17);
  Vec3dArray taken[1];
  for (int i = 0; i < kLandmarkCount; ++i) {
    const double z = 1.0 - (2.0 * i + 1.0) / kLandmarkCount;
    const double r = std::sqrt(1.0 - z * z);
    const Vec3d d = {r * std::cos(kGoldenAngle * i), r * std::sin(kGoldenAngle * i), z};
    const Vec3d a = findExtreme(in.meshes[0].mesh, d, taken[0]);
    const Vec3d b = rotateVector(makeRotationFromDegrees(kTurnDegrees), a);
    file << a.x << ' ' << a.y << ' ' << a.z << "  " << b.x << ' ' << b.y << ' ' << b.z
         << " point " << i << '\n';
  }
  return path;
}

void runTurnedPair(benchmark::State& state, bool withLandmarks) {
  Inputs& in = inputs();
  ImportCommandOptions options;
  options.meshA = in.paths[0];
  options.meshB = writeTurnedHand(in);
  options.outputDir = in.dir + "/scene-turned";
  options.force = true;
  if (withLandmarks) options.landmarks = writeLandmarks(in);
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

void BM_ImportCommandTurnedPair(benchmark::State& state) { runTurnedPair(state, false); }
BENCHMARK(BM_ImportCommandTurnedPair)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ImportCommandWithLandmarks(benchmark::State& state) { runTurnedPair(state, true); }
BENCHMARK(BM_ImportCommandWithLandmarks)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Correspondence(benchmark::State& state) {
  Inputs& in = mappedInputs();
  for (auto _ : state) {
    MappedShape shapes[2];
    CorrespondenceReport report;
    std::string error;
    prepareShapes(in.meshes, in.paths, CorrespondenceOptions(), shapes, report, error);
    benchmark::DoNotOptimize(shapes);
  }
}
BENCHMARK(BM_Correspondence)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SampleScene(benchmark::State& state) {
  Prepared& p = prepared();
  for (auto _ : state) {
    SampledScene scene = sampleScene(p.sampling, p.shapes);
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_SampleScene)->Unit(benchmark::kMillisecond);

void BM_BakeAtlases(benchmark::State& state) {
  Prepared& p = prepared();
  for (auto _ : state) {
    for (const AtlasSize& size : kAtlasSizes) {
      for (const MappedShape& shape : p.shapes) {
        TgaImage image = bakeNormalAtlas(p.sampling, shape, size.textureSize, size.tileInterior);
        benchmark::DoNotOptimize(image);
      }
    }
  }
}
BENCHMARK(BM_BakeAtlases)->Unit(benchmark::kMillisecond);

void BM_MeasureScene(benchmark::State& state) {
  Prepared& p = prepared();
  double coverage[2] = {0.0, 0.0}, folded[2] = {0.0, 0.0};
  for (auto _ : state) {
    for (int s = 0; s < 2; ++s) {
      const SampledSurface surface = makeSampledSurface(p.scene.grids[s], kSceneLevel);
      coverage[s] = computeLargestDistance(p.shapes[s].mesh.positions, surface) /
                    computeBoxDiagonal(p.shapes[s].mesh.positions);
      const SurfaceTree meshTree = buildSurfaceTree(p.shapes[s].mesh.positions, p.shapes[s].mesh.triangles);
      folded[s] = countFoldedSamples(p.sampling, p.scene.grids[s], p.shapes[s], meshTree) /
                  static_cast<double>(surface.triangles.size() / 3);
    }
  }
  state.counters["coverage_a"] = coverage[0] * kPercent;
  state.counters["coverage_b"] = coverage[1] * kPercent;
  state.counters["folded_a"] = folded[0] * kPercent;
  state.counters["folded_b"] = folded[1] * kPercent;
}
BENCHMARK(BM_MeasureScene)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Folds and coverage of pairs at levels 4, 5 and 6 -----------------
//
// BM_SampleAndMeasure/PAIR/LEVEL/RELAXED times the sampling of a pair (0:
// the dumbbell and the hand, icosphere level 6; 1: a four-legged animal
// and a standing figure with its arms close beside the body; 2: the
// four-legged animal and a two-legged one; 3: a hand with its fingers side
// by side and a cartoon figure; implicit surfaces of 29,000 to 40,000
// vertices each) at levels 4, 5 and 6, regular
// (0) or relaxed (1, as the import does it), and reports beside the time
// "folded_a", "folded_b" (folded sample triangles, a count),
// "coverage_a", "coverage_b" (percent of the bounding-box diagonal) and
// the relaxation's sweeps, moves and mending moves.

constexpr int kPairCount = 4;

struct Pair {
  std::string paths[2];
  MeshWithMap meshes[2];
  bool mapped = false;
  MappedShape shapes[2];
  bool prepared = false;
};

struct PairInputs {
  std::string dir;
  Pair pairs[kPairCount];
};

PairInputs& pairInputs() {
  static PairInputs made = [] {
    PairInputs in;
    in.dir = (std::filesystem::temp_directory_path() / "prelune-import-pairs-bench").string();
    std::filesystem::create_directories(in.dir);
    const char* names[kPairCount][2] = {{"dumbbell.obj", "hand.obj"},
                                        {"quadruped.obj", "standing-figure.obj"},
                                        {"quadruped.obj", "biped.obj"},
                                        {"side-by-side-hand.obj", "cartoon-figure.obj"}};
    in.pairs[0].meshes[0].mesh = makeDumbbell(kMeshLevel);
    in.pairs[0].meshes[1].mesh = makeHand(kMeshLevel);
    in.pairs[1].meshes[0].mesh = makeQuadruped();
    in.pairs[1].meshes[1].mesh = makeStandingFigure();
    in.pairs[2].meshes[0].mesh = in.pairs[1].meshes[0].mesh;
    in.pairs[2].meshes[1].mesh = makeBiped();
    in.pairs[3].meshes[0].mesh = makeSideBySideHand();
    in.pairs[3].meshes[1].mesh = makeCartoonFigure();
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
  Pair& pair = pairInputs().pairs[index];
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
        countFoldedSamples(sampling, scene.grids[s], pair.shapes[s],
                           buildSurfaceTree(pair.shapes[s].mesh.positions, pair.shapes[s].mesh.triangles));
  }
}
BENCHMARK(BM_SampleAndMeasure)
    ->ArgsProduct({{0, 1, 2, 3}, {4, 5, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// locateOnSphere on the icosphere of level 7 (327,680 faces), as it is and
// with its points pulled towards +z by x -> (x + k) / |x + k| (k =
// range(0) / 100), which crowds the faces near the pole the way a large
// mesh's map crowds its limbs; the directions are spread evenly at random.
void BM_LocateOnSphere(benchmark::State& state) {
  constexpr int kSphereLevel = 7;
  constexpr int kDirectionCount = 1 << 16;
  const double pull = static_cast<double>(state.range(0)) / kPercent;
  const TriangleMesh sphere = makeIcosphere(kSphereLevel);
  Vec3dArray points = sphere.positions;
  for (Vec3d& p : points) p = normalizeVector(p + Vec3d{0.0, 0.0, pull});
  const SphereLocator locator = makeSphereLocator(points, sphere.triangles);
  std::mt19937 random(3);
  std::normal_distribution<double> normal;
  Vec3dArray directions;
  for (int i = 0; i < kDirectionCount; ++i) {
    directions.push_back(normalizeVector({normal(random), normal(random), normal(random)}));
  }
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(locateOnSphere(locator, directions[next]));
    next = (next + 1) % directions.size();
  }
}
BENCHMARK(BM_LocateOnSphere)->Arg(0)->Arg(90)->Arg(99);

} // namespace
