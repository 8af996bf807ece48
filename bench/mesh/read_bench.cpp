// Time of readMesh for a closed torus of a million vertices (1000 x 1000,
// two million triangles) in each layout the reader knows, written once to
// the temporary folder. STL stores six million corners that welding joins.
// Counters give the vertices and triangles read, to show nothing was lost.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "mesh/read.h"
#include "tests/mesh/test_shapes.h"
#include "tests/support/mesh_files.h"

constexpr int kTorusSide = 1000;  // vertices around each way

static void BM_ReadMesh(benchmark::State& state, MeshFileFormat format) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            (std::string("prelune-read-bench-") + describeMeshFileFormat(format) + "." +
                             selectMeshFileExtension(format)))
                               .string();
  if (!writeMeshFile(path, makeTorus(kTorusSide, kTorusSide), format)) {
    state.SkipWithError("cannot write the model");
    return;
  }
  TriangleMesh mesh;
  MeshReadReport report;
  std::string error;
  for (auto _ : state) {
    if (!readMesh(path, mesh, report, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(mesh.positions.data());
  }
  state.counters["vertices"] = countVertices(mesh);
  state.counters["triangles"] = countTriangles(mesh);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}

BENCHMARK_CAPTURE(BM_ReadMesh, binary_ply, MeshFileFormat::kBinaryPlyLittle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMesh, binary_ply_big_endian, MeshFileFormat::kBinaryPlyBig)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMesh, ascii_ply, MeshFileFormat::kAsciiPly)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMesh, obj, MeshFileFormat::kObj)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMesh, off, MeshFileFormat::kOff)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMesh, binary_stl, MeshFileFormat::kBinaryStl)->Unit(benchmark::kMillisecond);
