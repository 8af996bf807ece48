// Imports two drawn creatures whose thin limbs lie side by side and
// measures the written scene on its own terms: every finest sample
// triangle's drawn normal against the input mesh's normal at the nearest
// point to its centre, and how far the mesh lies from the sampled
// surface. The summary and its warning must tell the same story.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "app/scene.h"
#include "app/state.h"
#include "core/vec3d_math.h"
#include "import/measure.h"
#include "mesh/check.h"
#include "mesh/normals.h"
#include "mesh/obj_writer.h"
#include "mesh/read.h"
#include "tests/mesh/test_shapes.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Coarse cells keep the meshes near 10,000 vertices, the limbs as thin.
constexpr double kQuadrupedTestCell = 0.045;
constexpr double kBipedTestCell = 0.045;
constexpr const char* kSceneLevel = "4";
constexpr int kSearchCellsAlongDiagonal = 64;

// A point on a triangle nearest to p, by its weights on the corners
// (Ericson, Real-Time Collision Detection, 5.1.5).
void nearestWeights(Vec3d p, Vec3d a, Vec3d b, Vec3d c, double w[3]) {
  const Vec3d ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  auto set = [w](double u, double v, double t) { w[0] = u; w[1] = v; w[2] = t; };
  if (d1 <= 0.0 && d2 <= 0.0) return set(1, 0, 0);
  const Vec3d bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return set(0, 1, 0);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    const double v = d1 / (d1 - d3);
    return set(1 - v, v, 0);
  }
  const Vec3d cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return set(0, 0, 1);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    const double t = d2 / (d2 - d6);
    return set(1 - t, 0, t);
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    const double t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return set(0, 1 - t, t);
  }
  const double scale = 1.0 / (va + vb + vc);
  set(va * scale, vb * scale, vc * scale);
}

// The input mesh with its vertex normals (weighted by the corner angles,
// as the import weighs them) and a grid of its faces by the cells their
// boxes touch.
struct MeshNormals {
  TriangleMesh mesh;
  Vec3dArray normals;
  Vec3d low;
  double cell = 1.0;
  int size[3] = {1, 1, 1};
  std::vector<IntArray> cellFaces;

  int cellIndex(int i, int j, int k) const { return (i * size[1] + j) * size[2] + k; }
  int axisCell(double value, double origin, int axis) const {
    return std::min(size[axis] - 1, std::max(0, static_cast<int>((value - origin) / cell)));
  }

  explicit MeshNormals(TriangleMesh input) : mesh(std::move(input)) {
    computeVertexNormals(mesh, normals);
    Vec3d high = mesh.positions[0];
    low = high;
    for (const Vec3d& p : mesh.positions) {
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    cell = computeLength(high - low) / kSearchCellsAlongDiagonal;
    const Vec3d extent = high - low;
    size[0] = static_cast<int>(extent.x / cell) + 1;
    size[1] = static_cast<int>(extent.y / cell) + 1;
    size[2] = static_cast<int>(extent.z / cell) + 1;
    cellFaces.assign(static_cast<size_t>(size[0]) * size[1] * size[2], IntArray());
    for (size_t f = 0; f < mesh.triangles.size() / 3; ++f) {
      const int* c = &mesh.triangles[3 * f];
      const Vec3d a = mesh.positions[c[0]], b = mesh.positions[c[1]], d = mesh.positions[c[2]];
      int from[3], to[3];
      const double lows[3] = {std::min({a.x, b.x, d.x}), std::min({a.y, b.y, d.y}), std::min({a.z, b.z, d.z})};
      const double highs[3] = {std::max({a.x, b.x, d.x}), std::max({a.y, b.y, d.y}), std::max({a.z, b.z, d.z})};
      const double origins[3] = {low.x, low.y, low.z};
      for (int axis = 0; axis < 3; ++axis) {
        from[axis] = axisCell(lows[axis], origins[axis], axis);
        to[axis] = axisCell(highs[axis], origins[axis], axis);
      }
      for (int i = from[0]; i <= to[0]; ++i) {
        for (int j = from[1]; j <= to[1]; ++j) {
          for (int k = from[2]; k <= to[2]; ++k) cellFaces[cellIndex(i, j, k)].push_back(static_cast<int>(f));
        }
      }
    }
  }

  // The interpolated normal at the point of the mesh nearest to p: the
  // cells around p are searched ring by ring until the nearest face found
  // is closer than the rings searched.
  Vec3d normalNearest(Vec3d p) const {
    const int centre[3] = {axisCell(p.x, low.x, 0), axisCell(p.y, low.y, 1), axisCell(p.z, low.z, 2)};
    double best = std::numeric_limits<double>::infinity();
    Vec3d normal;
    const int rings = std::max(size[0], std::max(size[1], size[2]));
    for (int ring = 0; ring <= rings; ++ring) {
      for (int i = centre[0] - ring; i <= centre[0] + ring; ++i) {
        for (int j = centre[1] - ring; j <= centre[1] + ring; ++j) {
          for (int k = centre[2] - ring; k <= centre[2] + ring; ++k) {
            if (i < 0 || j < 0 || k < 0 || i >= size[0] || j >= size[1] || k >= size[2]) continue;
            if (std::max({std::abs(i - centre[0]), std::abs(j - centre[1]), std::abs(k - centre[2])}) != ring) {
              continue;
            }
            for (int f : cellFaces[cellIndex(i, j, k)]) {
              const int* c = &mesh.triangles[3 * static_cast<size_t>(f)];
              double w[3];
              nearestWeights(p, mesh.positions[c[0]], mesh.positions[c[1]], mesh.positions[c[2]], w);
              const Vec3d q = mesh.positions[c[0]] * w[0] + mesh.positions[c[1]] * w[1] + mesh.positions[c[2]] * w[2];
              const double distance = computeLength(q - p);
              if (distance < best) {
                best = distance;
                normal = normals[c[0]] * w[0] + normals[c[1]] * w[1] + normals[c[2]] * w[2];
              }
            }
          }
        }
      }
      if (best <= ring * cell) break;
    }
    return normal;
  }
};

struct Summary {
  double coverage[2] = {0.0, 0.0};
  int folded[2] = {0, 0};
  int sampleTriangles = 0;
};

bool parseSummary(const std::string& out, Summary& summary) {
  std::smatch match;
  if (!std::regex_search(out, match, std::regex("coverage at level \\d+: A ([0-9.e+-]+)%, B ([0-9.e+-]+)%"))) {
    return false;
  }
  summary.coverage[0] = std::stod(match[1]) / 100.0;
  summary.coverage[1] = std::stod(match[2]) / 100.0;
  if (!std::regex_search(out, match, std::regex("folded sample triangles: A (\\d+), B (\\d+) of (\\d+) each"))) {
    return false;
  }
  summary.folded[0] = std::stoi(match[1]);
  summary.folded[1] = std::stoi(match[2]);
  summary.sampleTriangles = std::stoi(match[3]);
  return true;
}

TEST(LimbedImport, SummaryAndWarningTellTheFoldsAndCoverageOfTheWrittenScene) {
  const std::string root = makeTempDir("prelune-limbed-import");
  const std::string paths[2] = {root + "/quadruped.obj", root + "/biped.obj"};
  const TriangleMesh drawn[2] = {makeQuadruped(kQuadrupedTestCell), makeBiped(kBipedTestCell)};
  std::string error;
  for (int s = 0; s < 2; ++s) ASSERT_TRUE(writeMeshObj(paths[s], drawn[s], "", error)) << error;
  const std::string dir = root + "/scene";
  const ProgramRun run = runProgram({buildPath("prelune-scene"), "import", paths[0], paths[1], dir,
                                     "--level", kSceneLevel, "--keep-coordinates"},
                                    PRELUNE_SOURCE_DIR, {}, 900);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Summary summary;
  ASSERT_TRUE(parseSummary(run.out, summary)) << run.out;

  AppState state;
  ASSERT_TRUE(loadSceneFile((dir + "/veti.prl").c_str(), state, error)) << error;
  int measured[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(paths[s]);
    TriangleMesh mesh;
    MeshReadReport readReport;
    MeshCheckReport checkReport;
    ASSERT_TRUE(readMesh(paths[s], mesh, readReport, error)) << error;
    ASSERT_TRUE(checkMesh(paths[s], mesh, checkReport, error)) << error;
    const MeshNormals reference(mesh);
    std::vector<DoubleArray> grids;
    for (const Patch& patch : state.scene.patches) {
      DoubleArray grid;
      for (const PatchVertex& vertex : patch.vertices) {
        grid.insert(grid.end(), {vertex.shapePos[s].x, vertex.shapePos[s].y, vertex.shapePos[s].z});
      }
      grids.push_back(grid);
    }
    const SampledSurface surface = makeSampledSurface(grids, state.scene.maxLevel);
    ASSERT_EQ(static_cast<int>(surface.triangles.size() / 3), summary.sampleTriangles);
    for (size_t t = 0; t < surface.triangles.size(); t += 3) {
      const Vec3d a = surface.positions[surface.triangles[t]];
      const Vec3d b = surface.positions[surface.triangles[t + 1]];
      const Vec3d c = surface.positions[surface.triangles[t + 2]];
      if (!(dot(cross(b - a, c - a), reference.normalNearest((a + b + c) * (1.0 / 3.0))) > 0.0)) ++measured[s];
    }
    // Both take the mesh normal at the point nearest a triangle's centre:
    // this check by searching the whole mesh, the summary by a walk over
    // the faces from where the map puts the centre, which can stop at a
    // nearest point of its own sheet where limbs lie side by side, so a
    // few triangles may still be counted by one and not the other.
    EXPECT_NEAR(measured[s], summary.folded[s], 2 + 0.1 * summary.folded[s]);
    const double coverage =
        computeLargestDistance(mesh.positions, surface) / computeBoxDiagonal(mesh.positions);
    // The summary gives three significant digits.
    EXPECT_NEAR(coverage, summary.coverage[s], 0.006 * summary.coverage[s] + 1e-6);
  }

  const std::regex warning("warning: (\\d+) sample triangles of A and (\\d+) of B stay folded at level " +
                           std::string(kSceneLevel) + "; (--level 5 has none|levels up to 5 fold too)");
  std::smatch match;
  if (summary.folded[0] + summary.folded[1] > 0) {
    ASSERT_TRUE(std::regex_search(run.err, match, warning)) << run.err;
    EXPECT_EQ(std::stoi(match[1]), summary.folded[0]);
    EXPECT_EQ(std::stoi(match[2]), summary.folded[1]);
  } else {
    EXPECT_EQ(run.err.find("stay folded"), std::string::npos) << run.err;
  }
  fs::remove_all(root);
}

} // namespace
