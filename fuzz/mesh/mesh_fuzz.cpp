// Fuzz target of one family of mesh readers (MESH_FUZZ_FORMAT: OBJ, OFF,
// PLY or STL): any bytes, read from memory as that format. Beyond
// surviving them it checks that a refusal is one line naming the file and
// leaves no mesh; that an accepted mesh has every index in range, no
// triangle with a repeated corner, every vertex used and counts that add
// up; that a mesh the checks accept has finite coordinates; and that the
// mesh written as OBJ and read back is the same mesh, bit for bit.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "mesh/check.h"
#include "mesh/obj_writer.h"
#include "mesh/read.h"

namespace {

constexpr int kFuzzMaxVertexCount = 100000;  // bigger models only cost time here

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "mesh_fuzz: %s\n", what);
  std::abort();
}

bool isFinite(const Vec3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void checkAccepted(const TriangleMesh& mesh, const MeshReadReport& report) {
  const int vertexCount = countVertices(mesh);
  require(mesh.triangles.size() % kCornersPerTriangle == 0, "a partial triangle");
  std::vector<char> used(vertexCount, 0);
  for (size_t t = 0; t < mesh.triangles.size(); t += kCornersPerTriangle) {
    const int* corner = &mesh.triangles[t];
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      require(corner[k] >= 0 && corner[k] < vertexCount, "an index out of range");
      used[corner[k]] = 1;
    }
    require(corner[0] != corner[1] && corner[1] != corner[2] && corner[2] != corner[0],
            "a triangle with a repeated corner");
  }
  for (char u : used) require(u != 0, "a vertex no triangle uses");
  require(report.weldedVertexCount >= 0 && report.splitVertexCount >= 0 && report.unusedVertexCount >= 0 &&
              report.polygonCount >= 0 && report.pointOrLineCount >= 0 && report.repeatedCornerCount >= 0,
          "a negative count");
  require(vertexCount == report.fileVertexCount - report.weldedVertexCount - report.unusedVertexCount +
                             report.splitVertexCount,
          "the vertex counts do not add up");
}

// Writes the mesh with the program's own OBJ writer and reads it back.
void checkRoundTrip(const TriangleMesh& mesh) {
  // Memory-backed where the system has it, so a busy disk does not slow a run.
  static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/mesh_fuzz_" + std::to_string(getpid()) + ".obj";
  std::string error;
  require(writeMeshObj(path, mesh, "fuzz", error), "the OBJ cannot be written");
  TriangleMesh again;
  MeshReadReport report;
  require(readMesh(path, again, report, error, kFuzzMaxVertexCount), "the written OBJ does not read back");
  std::remove(path.c_str());
  require(again.triangles == mesh.triangles, "the triangles differ after writing and reading");
  require(again.positions.size() == mesh.positions.size(), "the vertex count differs after writing and reading");
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    const Vec3d& a = mesh.positions[v];
    const Vec3d& b = again.positions[v];
    require(sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z),
            "a position differs after writing and reading");
  }
  // Copies split at a pinch point on an open edge weld and split again,
  // to the same mesh; nothing else may change.
  require(report.weldedVertexCount == report.splitVertexCount && report.unusedVertexCount == 0 &&
              report.repeatedCornerCount == 0,
          "reading the written mesh repaired it again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string name = std::string("fuzz.") + MESH_FUZZ_EXTENSION;
  TriangleMesh mesh;
  MeshReadReport report;
  std::string error;
  const bool accepted = readMeshData(name, MeshFormat::MESH_FUZZ_FORMAT, reinterpret_cast<const char*>(data),
                                     size, kFuzzMaxVertexCount, mesh, report, error);
  if (!accepted) {
    require(error.rfind("mesh: " + name + ": ", 0) == 0, "a refusal that does not name the file");
    require(error.find('\n') == std::string::npos, "a refusal of more than one line");
    require(mesh.positions.empty() && mesh.triangles.empty(), "a refusal that leaves a mesh");
    return 0;
  }
  checkAccepted(mesh, report);
  bool finite = true;
  for (const Vec3d& p : mesh.positions) finite = finite && isFinite(p);
  TriangleMesh checked = mesh;
  MeshCheckReport checkReport;
  if (checkMesh(name, checked, checkReport, error)) {
    require(finite, "the checks accept a coordinate that is not finite");
  }
  // Only finite numbers are written back exactly by their digits; an empty
  // mesh writes a file without vertices, which the OBJ reader refuses.
  if (finite && !mesh.triangles.empty()) checkRoundTrip(mesh);
  return 0;
}
