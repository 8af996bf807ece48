// The glTF export of the default scene: building the welded morph mesh
// (the surface evaluated at every break and mid-interval time, welding,
// normals, targets) and writing it as a .glb. The counter "per_triangle"
// is the time per exported triangle.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "export/gltf.h"
#include "export/morph_mesh.h"
#include "patch/level.h"
#include "scene/place.h"
#include "scene/scene_file.h"
#include "tools/scene/generate.h"

namespace {

namespace fs = std::filesystem;

// The default scene, made once in a temporary folder and read back.
struct BenchScene {
  bool ready = false;
  std::string error;
  fs::path dir;
  Scene scene;
};

BenchScene& defaultScene() {
  static BenchScene scene = [] {
    BenchScene made;
    made.dir = fs::temp_directory_path() / "prelune-gltf-bench";
    made.ready = generateSceneFiles(made.dir.string(), TgaEncoding::kRaw, made.error) &&
                 readScene((made.dir / kDefaultSceneFile).string(), made.scene, made.error) ==
                     SceneReadResult::kRead;
    return made;
  }();
  return scene;
}

void setPerTriangleCounter(benchmark::State& state, const MorphMesh& mesh) {
  state.counters["per_triangle"] =
      benchmark::Counter(static_cast<double>(mesh.triangles.size() / 3),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The interpolation mode as a benchmark argument (it names the run).
constexpr std::int64_t kLinearArgument = 0;
constexpr std::int64_t kBezierArgument = 1;

InterpolationMode findMode(std::int64_t argument) {
  return argument == kBezierArgument ? InterpolationMode::kBezier : InterpolationMode::kLinear;
}

// Arguments: display level, interpolation mode.
void BM_BuildMorphMesh(benchmark::State& state) {
  BenchScene& scene = defaultScene();
  if (!scene.ready) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  std::vector<Patch> patches = scene.scene.patches;
  for (Patch& patch : patches) selectLevel(patch, static_cast<int>(state.range(0)));
  const InterpolationMode mode = findMode(state.range(1));
  MorphMesh mesh;
  for (auto _ : state) {
    buildMorphMesh(patches, scene.scene.controlMesh, mode, mesh);
    benchmark::DoNotOptimize(mesh.positions.data());
  }
  setPerTriangleCounter(state, mesh);
}
BENCHMARK(BM_BuildMorphMesh)
    ->Args({4, kLinearArgument})
    ->Args({5, kLinearArgument})
    ->Args({5, kBezierArgument})
    ->Unit(benchmark::kMillisecond);

// Argument: interpolation mode; the finest level.
void BM_WriteGlb(benchmark::State& state) {
  BenchScene& scene = defaultScene();
  if (!scene.ready) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  std::vector<Patch> patches = scene.scene.patches;
  for (Patch& patch : patches) selectLevel(patch, kMaxSupportedLevel);
  MorphMesh mesh;
  buildMorphMesh(patches, scene.scene.controlMesh, findMode(state.range(0)), mesh);
  GltfSettings settings;
  settings.generator = "bench";
  const std::string path = (scene.dir / "morph.glb").string();
  std::string error;
  for (auto _ : state) {
    if (!writeMorphGltf(path, mesh, settings, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  setPerTriangleCounter(state, mesh);
}
BENCHMARK(BM_WriteGlb)
    ->Arg(kLinearArgument)
    ->Arg(kBezierArgument)
    ->Unit(benchmark::kMillisecond);

}  // namespace
