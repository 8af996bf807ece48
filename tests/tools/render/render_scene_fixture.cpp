/*
 * Builds a two-patch scene in memory and writes it together with its atlas images. The control
 * vertex positions come from one function, and the grid points of the patches are interpolated
 * between those same vertices, so mesh and grids agree at the corners. Ripple and bump are then
 * added away from the corners and the shared diagonal. The positions follow from fixed constants,
 * so tests can call the same functions for expected values.
 */
#include "tests/tools/render/render_scene_fixture.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "image/tga.h"
#include "image/tga_write.h"
#include "patch/tile_coords.h"
#include "scene/scene_file.h"
#include "tests/support/scene_fixture.h"

namespace {

// Five vertices make 4 intervals; grid indices satisfy c, r >= 0 and c + r <= 4.
constexpr int kSteps = kFixtureEdgeVertices - 1;
constexpr double kRipple = 0.01;
constexpr double kBump[2] = {0.05, 0.12};
constexpr int kCorners[kFixturePatchCount][3] = {{11, 12, 0}, {1, 0, 12}};
constexpr double kKeyTimes[kFixtureKeyCount] = {0.0, 0.5, 1.0};

// Square corner of control vertices 0, 1, 11, 12 with half edge a.
bool squareCorner(int vertex, double a, Vec3d& out) {
  switch (vertex) {
    case 0: out = Vec3d{-a, a, 0.0}; return true;
    case 1: out = Vec3d{a, a, 0.0}; return true;
    case 11: out = Vec3d{-a, -a, 0.0}; return true;
    case 12: out = Vec3d{a, -a, 0.0}; return true;
    default: return false;
  }
}

// The diagonal c + r = kSteps is the edge the two patches share; it stays
// straight so that they meet without a crack.
bool isOnSharedEdge(int c, int r) { return c + r == kSteps; }

bool isCornerPoint(int c, int r) {
  return (c == 0 && r == 0) || (c == kSteps && r == 0) || (c == 0 && r == kSteps);
}

}  // namespace

Vec3d fixtureControlPosition(int key, int vertex) {
  const double a = key == 0 ? kStartHalfEdge : kEndHalfEdge;
  Vec3d corner;
  if (key == 1 && (vertex == 11 || vertex == 12)) {
    // Off the straight path: lower and nearer the camera than either end.
    squareCorner(vertex, kStartHalfEdge, corner);
    // Vertex 11 starts at (-0.4, -0.4, 0) and so goes to (-0.2, -0.6, 0.15).
    return Vec3d{corner.x * 0.5, corner.y - 0.2, 0.15};
  }
  // At key 1 the vertices 0 and 1 sit halfway, at half edge 0.5 * (0.4 + 0.3) = 0.35.
  if (squareCorner(vertex, key == 1 ? 0.5 * (kStartHalfEdge + kEndHalfEdge) : a, corner)) {
    return corner;
  }
  // Control vertices that no patch corner uses lie behind the square at z = -0.3, spread out by
  // index.
  return Vec3d{0.05 * vertex, 0.02 * key, -0.3};
}

int fixtureCornerVertex(int patch, int corner) { return kCorners[patch][corner]; }

double fixtureKeyTime(int key) { return kKeyTimes[key]; }

Vec3d fixtureShapePosition(int patch, int shape, int c, int r) {
  // Shape 0 takes its corners from key 0, shape 1 from the last key, 2.
  const int key = shape == 0 ? 0 : kFixtureKeyCount - 1;
  const Vec3d c0 = fixtureControlPosition(key, fixtureCornerVertex(patch, 0));
  const Vec3d c1 = fixtureControlPosition(key, fixtureCornerVertex(patch, 1));
  const Vec3d c2 = fixtureControlPosition(key, fixtureCornerVertex(patch, 2));
  const double u = static_cast<double>(c) / kSteps;
  const double v = static_cast<double>(r) / kSteps;
  Vec3d p{c0.x + u * (c1.x - c0.x) + v * (c2.x - c0.x),
          c0.y + u * (c1.y - c0.y) + v * (c2.y - c0.y),
          c0.z + u * (c1.z - c0.z) + v * (c2.z - c0.z)};
  // The ripple depends on the patch, so applied on the shared diagonal it would move the two
  // patches' copies of a point apart.
  if (!isCornerPoint(c, r) && !isOnSharedEdge(c, r)) {
    p.x += kRipple * std::sin(1.3 * c + 0.7 * r + shape + patch);
    p.y += kRipple * std::cos(0.9 * c - 1.1 * r + shape);
    // The product is zero on the patch's edges. At (1, 1) in shape 0 it gives 0.05 * 1 * 1 * 2 /
    // 16 = 0.00625.
    p.z += kBump[shape] * c * r * (kSteps - c - r) / (kSteps * kSteps);
  }
  return p;
}

// A size x size uncompressed BGR atlas of one colour.
void writeSolidTga(const std::string& path, int size, const std::uint8_t bgr[3]) {
  const std::uint8_t tiles[2][3] = {{bgr[0], bgr[1], bgr[2]}, {bgr[0], bgr[1], bgr[2]}};
  writePatchTileTga(path, size, tiles, bgr);
}

void writePatchTileTga(const std::string& path, int size, const std::uint8_t tileBgr[2][3],
                       const std::uint8_t otherBgr[3]) {
  const int pitch = size / kAtlasTilesPerRow;
  TgaImage image;
  image.width = size;
  image.height = size;
  image.components = 3;
  image.format = kFormatBgr;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Pixels past the first tile row get an index beyond the patches and so otherBgr. With size
      // 256 the pitch is 32, and x = 40 in the first tile row falls in tile 1.
      const int tile = y < pitch ? x / pitch : kFixturePatchCount;
      const std::uint8_t* bgr = tile < kFixturePatchCount ? tileBgr[tile] : otherBgr;
      image.pixels.insert(image.pixels.end(), bgr, bgr + 3);
    }
  }
  std::string error;
  writeTga(path.c_str(), image, TgaEncoding::kRaw, error);
}

void writeRenderFixture(const std::string& dir) {
  SceneData scene;
  scene.maxLevel = kFixtureLevel;
  for (int shape = 0; shape < 2; ++shape) {
    for (int patch = 0; patch < kFixturePatchCount; ++patch) {
      DoubleArray grid;
      for (int r = 0; r <= kSteps; ++r) {
        // Rows shrink by one point each: 5 + 4 + 3 + 2 + 1 = 15 per patch.
        for (int c = 0; c <= kSteps - r; ++c) {
          const Vec3d p = fixtureShapePosition(patch, shape, c, r);
          grid.insert(grid.end(), {p.x, p.y, p.z});
        }
      }
      // Grids are appended, so patches must be visited in index order.
      shapeGrids(scene, shape).push_back(grid);
    }
  }
  ControlMesh& mesh = scene.mesh;
  mesh.keyTimes.assign(kKeyTimes, kKeyTimes + kFixtureKeyCount);
  for (int key = 0; key < kFixtureKeyCount; ++key) {
    Vec3dArray positions;
    for (int vertex = 0; vertex < kFixtureControlCount; ++vertex) {
      positions.push_back(fixtureControlPosition(key, vertex));
    }
    mesh.keyPositions.push_back(positions);
  }
  for (int patch = 0; patch < kFixturePatchCount; ++patch) {
    mesh.patchCorners.push_back({kCorners[patch][0], kCorners[patch][1], kCorners[patch][2]});
  }
  std::string error;
  writeScene(dir + "/veti.prl", makeSceneRecord(scene), error);

  // Normals (0.6, 0, 0.8) and (0, 0.8, 0.6) packed as 0.5 + 0.5 n, in B, G, R.
  const std::uint8_t venus[3] = {229, 128, 204};
  const std::uint8_t tiger[3] = {204, 229, 128};
  const int sizes[] = {256, 512, 1024};
  for (int size : sizes) {
    writeSolidTga(dir + "/venus" + std::to_string(size) + ".tga", size, venus);
    writeSolidTga(dir + "/tiger" + std::to_string(size) + ".tga", size, tiger);
  }
}
