// Two meshes of 40,962 vertices each (the dumbbell and the hand of the
// mesh tests, icosphere level 6) into a level-5 scene of 32 patches with
// all six atlases.
//
// BM_ImportCommand runs `prelune-scene import` whole, from OBJ files to
// the scene folder, and reports its wall time and the CPU time of the
// process ("cpu_s"; the two sphere maps run side by side);
// BM_ImportCommandWithLandmarks does the same with 16 landmark pairs (the
// points of each mesh farthest along 16 directions spread over the
// sphere), whose time goal is at most 1.5 times that of BM_ImportCommand. The others time
// one stage each on shapes mapped once beforehand: BM_Correspondence
// (normalise, align, centre and turn both maps), BM_SampleScene,
// BM_BakeAtlases (the six atlases) and BM_MeasureScene (coverage and
// folded sample triangles, reported as "coverage_a", "coverage_b" in
// percent of the box diagonal and "folded_a", "folded_b" in percent of
// the sample triangles).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "import/bake.h"
#include "import/measure.h"
#include "import/prepare.h"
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
  BaseMesh base;
  SampledScene scene;
};

Prepared& prepared() {
  static Prepared made = [] {
    Prepared p;
    Inputs& in = mappedInputs();
    CorrespondenceReport report;
    std::string error;
    prepareShapes(in.meshes, in.paths, CorrespondenceOptions(), p.shapes, report, error);
    p.base = makeSphereBaseMesh(kSphereBasePatchCount);
    p.scene = sampleScene(p.base, kSceneLevel, p.shapes);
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

// The vertex of `mesh` farthest along `direction`.
Vec3d findExtreme(const TriangleMesh& mesh, Vec3d direction) {
  Vec3d best = mesh.positions[0];
  for (const Vec3d& p : mesh.positions) {
    if (dotVectors(p, direction) > dotVectors(best, direction)) best = p;
  }
  return best;
}

// kLandmarkCount pairs along directions of a Fibonacci spiral.
std::string writeLandmarks(const Inputs& in) {
  const std::string path = in.dir + "/landmarks.txt";
  std::ofstream file(path);
  file.precision(17);
  for (int i = 0; i < kLandmarkCount; ++i) {
    const double z = 1.0 - (2.0 * i + 1.0) / kLandmarkCount;
    const double r = std::sqrt(1.0 - z * z);
    const Vec3d d = {r * std::cos(kGoldenAngle * i), r * std::sin(kGoldenAngle * i), z};
    const Vec3d a = findExtreme(in.meshes[0].mesh, d), b = findExtreme(in.meshes[1].mesh, d);
    file << a.x << ' ' << a.y << ' ' << a.z << "  " << b.x << ' ' << b.y << ' ' << b.z
         << " point " << i << '\n';
  }
  return path;
}

void BM_ImportCommandWithLandmarks(benchmark::State& state) {
  Inputs& in = inputs();
  ImportCommandOptions options;
  options.meshA = in.paths[0];
  options.meshB = in.paths[1];
  options.outputDir = in.dir + "/scene-landmarks";
  options.force = true;
  options.landmarks = writeLandmarks(in);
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
    SampledScene scene = sampleScene(p.base, kSceneLevel, p.shapes);
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_SampleScene)->Unit(benchmark::kMillisecond);

void BM_BakeAtlases(benchmark::State& state) {
  Prepared& p = prepared();
  for (auto _ : state) {
    for (const AtlasSize& size : kAtlasSizes) {
      for (const MappedShape& shape : p.shapes) {
        TgaImage image = bakeNormalAtlas(p.base, kSceneLevel, shape, size.textureSize,
                                         size.tileInterior);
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
      folded[s] = countFoldedSamples(p.base, kSceneLevel, p.scene.grids[s], p.shapes[s]) /
                  static_cast<double>(surface.triangles.size() / 3);
    }
  }
  state.counters["coverage_a"] = coverage[0] * kPercent;
  state.counters["coverage_b"] = coverage[1] * kPercent;
  state.counters["folded_a"] = folded[0] * kPercent;
  state.counters["folded_b"] = folded[1] * kPercent;
}
BENCHMARK(BM_MeasureScene)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
