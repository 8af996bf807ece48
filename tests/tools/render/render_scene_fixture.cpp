#include "tests/tools/render/render_scene_fixture.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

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
    return Vec3d{corner.x * 0.5, corner.y - 0.2, 0.15};
  }
  if (squareCorner(vertex, key == 1 ? 0.5 * (kStartHalfEdge + kEndHalfEdge) : a, corner)) {
    return corner;
  }
  return Vec3d{0.05 * vertex, 0.02 * key, -0.3};
}

int fixtureCornerVertex(int patch, int corner) { return kCorners[patch][corner]; }

double fixtureKeyTime(int key) { return kKeyTimes[key]; }

Vec3d fixtureShapePosition(int patch, int shape, int c, int r) {
  const int key = shape == 0 ? 0 : kFixtureKeyCount - 1;
  const Vec3d c0 = fixtureControlPosition(key, fixtureCornerVertex(patch, 0));
  const Vec3d c1 = fixtureControlPosition(key, fixtureCornerVertex(patch, 1));
  const Vec3d c2 = fixtureControlPosition(key, fixtureCornerVertex(patch, 2));
  const double u = static_cast<double>(c) / kSteps;
  const double v = static_cast<double>(r) / kSteps;
  Vec3d p{c0.x + u * (c1.x - c0.x) + v * (c2.x - c0.x),
          c0.y + u * (c1.y - c0.y) + v * (c2.y - c0.y),
          c0.z + u * (c1.z - c0.z) + v * (c2.z - c0.z)};
  if (!isCornerPoint(c, r) && !isOnSharedEdge(c, r)) {
    p.x += kRipple * std::sin(1.3 * c + 0.7 * r + shape + patch);
    p.y += kRipple * std::cos(0.9 * c - 1.1 * r + shape);
    p.z += kBump[shape] * c * r * (kSteps - c - r) / (kSteps * kSteps);
  }
  return p;
}

void writeSolidTga(const std::string& path, int size, int red, int green, int blue) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  const std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   static_cast<std::uint8_t>(size & 0xff),
                                   static_cast<std::uint8_t>(size >> 8),
                                   static_cast<std::uint8_t>(size & 0xff),
                                   static_cast<std::uint8_t>(size >> 8), 24, 0};
  std::fwrite(header, 1, sizeof header, file);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 3);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = static_cast<std::uint8_t>(blue);
    pixels[i + 1] = static_cast<std::uint8_t>(green);
    pixels[i + 2] = static_cast<std::uint8_t>(red);
  }
  std::fwrite(pixels.data(), 1, pixels.size(), file);
  std::fclose(file);
}

void writeRenderFixture(const std::string& dir) {
  std::FILE* file = std::fopen((dir + "/veti.prl").c_str(), "w");
  if (file == nullptr) return;
  std::fprintf(file, "%d %d %d\n", kFixtureLevel, kFixturePatchCount, 0);
  for (int shape = 0; shape < 2; ++shape) {
    for (int patch = 0; patch < kFixturePatchCount; ++patch) {
      for (int r = 0; r <= kSteps; ++r) {
        for (int c = 0; c <= kSteps - r; ++c) {
          const Vec3d p = fixtureShapePosition(patch, shape, c, r);
          std::fprintf(file, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
        }
      }
    }
  }
  std::fprintf(file, "%d %d\n", kFixtureControlCount, kFixtureKeyCount);
  for (int key = 0; key < kFixtureKeyCount; ++key) std::fprintf(file, "%.17g ", kKeyTimes[key]);
  std::fprintf(file, "\n");
  for (int key = 0; key < kFixtureKeyCount; ++key) {
    for (int vertex = 0; vertex < kFixtureControlCount; ++vertex) {
      const Vec3d p = fixtureControlPosition(key, vertex);
      std::fprintf(file, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
    }
  }
  for (int patch = 0; patch < kFixturePatchCount; ++patch) {
    std::fprintf(file, "%d %d %d\n", kCorners[patch][0], kCorners[patch][1], kCorners[patch][2]);
  }
  std::fclose(file);

  // Normals (0.6, 0, 0.8) and (0, 0.8, 0.6) packed as 0.5 + 0.5 n.
  const int sizes[] = {256, 512, 1024};
  for (int size : sizes) {
    writeSolidTga(dir + "/venus" + std::to_string(size) + ".tga", size, 204, 128, 229);
    writeSolidTga(dir + "/tiger" + std::to_string(size) + ".tga", size, 128, 229, 204);
  }
}
