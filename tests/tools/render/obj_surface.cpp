/*
 * Reads an OBJ file back into vertex and face lists, and computes the fixture's surface at a given
 * t from its control points and shape positions. The evaluation places the three corners of each
 * patch's triangular grid, then halves the step down to 1, hanging each new point on the two
 * finished points that findEdge picks. fixtureGridIndex fixes where a grid point sits in the flat
 * result.
 */
#include "tests/tools/render/obj_surface.h"

#include <fstream>
#include <sstream>

#include "tests/tools/render/render_scene_fixture.h"

namespace {

// Segments along a patch edge. The halving in evaluateFixtureByHand reaches all grid points only
// if this is a power of two: 8 gives the steps 4, 2 and 1.
constexpr int kSteps = kFixtureEdgeVertices - 1;

Vec3d add(const Vec3d& a, const Vec3d& b) { return Vec3d{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3d scale(double s, const Vec3d& a) { return Vec3d{s * a.x, s * a.y, s * a.z}; }
Vec3d midpoint(const Vec3d& a, const Vec3d& b) { return scale(0.5, add(a, b)); }
Vec3d subtract(const Vec3d& a, const Vec3d& b) { return Vec3d{a.x - b.x, a.y - b.y, a.z - b.z}; }

struct GridPoint {
  int c;
  int r;
};

// The two endpoints of the edge that the point (c, r), new at step s,
// splits: along a row, along a column, or along the diagonal c + r = const.
void findEdge(int c, int r, int s, GridPoint& a, GridPoint& b) {
  // At least one of c / s and r / s must be odd. With s = 1, (1, 0) lies between (0, 0) and (2,
  // 0), and (1, 1) between (2, 0) and (0, 2).
  const bool columnOdd = (c / s) % 2 == 1;
  const bool rowOdd = (r / s) % 2 == 1;
  if (columnOdd && !rowOdd) {
    a = {c - s, r};
    b = {c + s, r};
  } else if (!columnOdd && rowOdd) {
    a = {c, r - s};
    b = {c, r + s};
  } else {
    a = {c + s, r - s};
    b = {c - s, r + s};
  }
}

}  // namespace

ObjSurface readObjSurface(const std::string& path) {
  ObjSurface surface;
  std::ifstream in(path);
  // Leaving readable false tells a file that cannot be opened from an empty one.
  if (!in) return surface;
  surface.readable = true;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "v") {
      Vec3d v;
      fields >> v.x >> v.y >> v.z;
      surface.vertices.push_back(v);
    } else if (kind == "f") {
      std::vector<long> face;
      long index = 0;
      while (fields >> index) face.push_back(index);
      surface.faces.push_back(face);
    } else if (!kind.empty() && kind[0] != '#') {
      surface.onlyKnownLines = false;
    }
  }
  return surface;
}

int fixtureGridIndex(int c, int r) {
  // Each row is one point shorter than the row before. With 5 vertices per edge, row 2 starts at 2
  // * 5 - 1 = 9, after rows of 5 and 4.
  return r * kFixtureEdgeVertices - r * (r - 1) / 2 + c;
}

std::vector<std::vector<Vec3d>> evaluateFixtureByHand(double t) {
  std::vector<std::vector<Vec3d>> surface;
  for (int patch = 0; patch < kFixturePatchCount; ++patch) {
    std::vector<Vec3d> pos(kFixtureVerticesPerPatch);
    const GridPoint corners[3] = {{0, 0}, {kSteps, 0}, {0, kSteps}};
    for (int k = 0; k < 3; ++k) {
      const int vertex = fixtureCornerVertex(patch, k);
      const Vec3d first = fixtureControlPosition(0, vertex);
      const Vec3d last = fixtureControlPosition(kFixtureKeyCount - 1, vertex);
      pos[fixtureGridIndex(corners[k].c, corners[k].r)] = add(scale(t, last), scale(1.0 - t, first));
    }
    // Coarse steps come first because the endpoints of an edge are multiples of 2 * s, whose
    // positions must already be final.
    for (int s = kSteps / 2; s >= 1; s /= 2) {
      for (int r = 0; r <= kSteps; r += s) {
        for (int c = 0; c + r <= kSteps; c += s) {
          if ((c / s) % 2 == 0 && (r / s) % 2 == 0) continue; // made at a coarser step
          GridPoint a;
          GridPoint b;
          findEdge(c, r, s, a, b);
          Vec3d blended;
          for (int shape = 0; shape < 2; ++shape) {
            const Vec3d detail = subtract(
                fixtureShapePosition(patch, shape, c, r),
                midpoint(fixtureShapePosition(patch, shape, a.c, a.r),
                         fixtureShapePosition(patch, shape, b.c, b.r)));
            blended = add(blended, scale(shape == 0 ? 1.0 - t : t, detail));
          }
          pos[fixtureGridIndex(c, r)] =
              add(midpoint(pos[fixtureGridIndex(a.c, a.r)], pos[fixtureGridIndex(b.c, b.r)]),
                  blended);
        }
      }
    }
    surface.push_back(pos);
  }
  return surface;
}
