// `prelune-scene import` on scan-sized meshes: the hand and the dumbbell
// of the mesh tests (icosphere level L) with every face cut into s^2
// triangles and roughened by a quarter of each vertex's shortest edge, written as
// binary PLY files by this benchmark into a temporary folder and imported
// into a level-5 scene of 32 patches. Arguments (L, s of the hand, s of the
// dumbbell): (5, 5, 5) gives 256,002 vertices per mesh, (5, 10, 10)
// 1,024,002, and (4, 13, 15) an uneven pair of 432,642 and 576,002.
//
// Each import runs in a child process of its own, so that the peak
// resident memory ("peak_mb", from wait4) is the command's alone; "cpu_s"
// is the child's CPU time (the two maps run side by side, so it can exceed
// the wall time). The command's progress, the stages of each large map
// (reduce, map, carry, split, settle) and its summary, with the time of
// each stage and the peak memory once the maps are made and in all, go to
// standard error.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/mesh/scan_shapes.h"
#include "tests/mesh/test_shapes.h"
#include "tools/scene/import_command.h"

namespace {

constexpr int kSceneLevel = 5;
constexpr double kRoughness = 0.25; // of each vertex's shortest edge
constexpr unsigned kSeeds[2] = {1u, 2u};
constexpr double kKilobytesPerMegabyte = 1024.0;
constexpr double kMicro = 1e-6;

// The two PLY files of the hand and the dumbbell at icosphere level
// `shapeLevel`, cut by segments[0] and segments[1], written on first use.
std::string writeScanPair(int shapeLevel, const int segments[2], std::string paths[2]) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / "prelune-scan-bench").string();
  std::filesystem::create_directories(dir);
  const char* names[2] = {"hand", "dumbbell"};
  for (int s = 0; s < 2; ++s) {
    paths[s] = dir + "/" + names[s] + "-" + std::to_string(shapeLevel) + "-" +
               std::to_string(segments[s]) + ".ply";
    if (std::filesystem::exists(paths[s])) continue;
    TriangleMesh mesh = subdivideFaces(s == 0 ? makeHand(shapeLevel) : makeDumbbell(shapeLevel),
                                       segments[s]);
    roughenSurface(mesh, kRoughness, kSeeds[s]);
    if (!writeBinaryPly(paths[s], mesh)) return "cannot write " + paths[s];
  }
  return dir;
}

double toSeconds(const timeval& t) { return t.tv_sec + kMicro * t.tv_usec; }

void BM_ScanImport(benchmark::State& state) {
  std::string paths[2];
  const int segments[2] = {static_cast<int>(state.range(1)), static_cast<int>(state.range(2))};
  const std::string dir = writeScanPair(static_cast<int>(state.range(0)), segments, paths);
  if (!std::filesystem::is_directory(dir)) return state.SkipWithError(dir.c_str());
  ImportCommandOptions options;
  options.meshA = paths[0];
  options.meshB = paths[1];
  options.maxLevel = kSceneLevel;
  options.outputDir = dir + "/scene";
  options.force = true;
  rusage usage{};
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      _exit(runImportCommand(options, stderr, stderr));
    }
    int status = 0;
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("import failed");
  }
  state.counters["cpu_s"] = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
  state.counters["peak_mb"] = usage.ru_maxrss / kKilobytesPerMegabyte;
}
BENCHMARK(BM_ScanImport)
    ->Args({5, 5, 5})
    ->Args({4, 13, 15})
    ->Args({5, 10, 10})
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
