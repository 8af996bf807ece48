/*
 * Builds a small animated pyramid in memory and turns it into scene files, and writes flat atlases
 * beside it. The grids and control mesh come from one table of key positions, so patch corners
 * agree with control vertices at the first and last key. For a file, the data becomes a scene
 * record, the scene writer's text is split into tokens, and these are joined again; tests can
 * alter single tokens or separators in between.
 */
#include "tests/support/scene_fixture.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/vec3d_math.h"
#include "image/tga.h"
#include "image/tga_write.h"
#include "scene/make_scene.h"
#include "scene/scene_file.h"

namespace {

constexpr int kPyramidVertexCount = 13;
constexpr int kApex = 0;
constexpr int kBaseVertexCount = 4;

// Positions of the 13 control vertices at keys 0, 0.5 and 1. The tracked
// vertices 11 and 12 leave the straight line at the middle key.
const Vec3d kKeyPositions[3][kPyramidVertexCount] = {
    {{0.0, 0.0, 0.35}, {-0.5, -0.5, 0.0}, {0.5, -0.5, 0.0}, {0.5, 0.5, 0.0},
     {-0.5, 0.5, 0.0}, {0.7, 0.0, 0.0}, {-0.7, 0.0, 0.0}, {0.0, 0.7, 0.0},
     {0.0, -0.7, 0.0}, {0.6, 0.6, 0.0}, {-0.6, -0.6, 0.0}, {-0.6, 0.6, 0.1},
     {0.6, -0.6, 0.1}},
    {{0.0, 0.05, 0.45}, {-0.55, -0.55, 0.0}, {0.55, -0.55, 0.0}, {0.55, 0.55, 0.0},
     {-0.55, 0.55, 0.0}, {0.7, 0.1, 0.0}, {-0.7, 0.1, 0.0}, {0.1, 0.7, 0.0},
     {0.1, -0.7, 0.0}, {0.6, 0.5, 0.0}, {-0.6, -0.5, 0.0}, {0.0, 0.7, 0.2},
     {0.0, -0.7, 0.2}},
    {{0.0, 0.1, 0.2}, {-0.45, -0.6, 0.0}, {0.6, -0.45, 0.0}, {0.45, 0.6, 0.0},
     {-0.6, 0.45, 0.0}, {0.7, 0.2, 0.0}, {-0.7, 0.2, 0.0}, {0.2, 0.7, 0.0},
     {0.2, -0.7, 0.0}, {0.5, 0.6, 0.0}, {-0.5, -0.6, 0.0}, {0.6, 0.6, 0.3},
     {-0.6, -0.6, 0.3}},
};
const double kKeyTimes[3] = {0.0, 0.5, 1.0};

Vec3d lerp(const Vec3d& a, const Vec3d& b, double f) {
  return Vec3d{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

// The grid of a triangle (p0, p1, p2) with a rippled bump of height
// `height` in z, zero on the triangle's edges, so the grid's corners are
// exactly p0, p1 and p2.
DoubleArray makeBumpGrid(int maxLevel, Vec3d p0, Vec3d p1, Vec3d p2, double height) {
  // Row r holds side - r + 1 points, so a grid has (side + 1)(side + 2) / 2 of them: at level 2,
  // 15 points or 45 reals.
  const int side = 1 << maxLevel;
  DoubleArray grid;
  for (int r = 0; r <= side; ++r) {
    for (int c = 0; c <= side - r; ++c) {
      const double u = static_cast<double>(c) / side;
      const double v = static_cast<double>(r) / side;
      // The steps are fractions of a power of two, so w is exactly 0 on the edge opposite p0. One
      // of u, v and w is 0 on every edge, which makes both bump terms below vanish there.
      const double w = 1.0 - u - v;
      Vec3d point = lerp(p0, p1, u);
      point = Vec3d{point.x + v * (p2.x - p0.x), point.y + v * (p2.y - p0.y),
                    point.z + v * (p2.z - p0.z)};
      point.z += height * std::sin(kPi * u) * std::sin(kPi * v) * std::sin(kPi * w) * 4.0 +
                 height * 3.0 * u * v * w * std::cos(9.0 * u - 5.0 * v);
      grid.push_back(point.x);
      grid.push_back(point.y);
      grid.push_back(point.z);
    }
  }
  return grid;
}

}  // namespace

SceneData makePyramidScene(int maxLevel, int patchCount) {
  SceneData scene;
  scene.maxLevel = maxLevel;
  scene.reserved = 0;
  for (int p = 0; p < patchCount; ++p) {
    // Base vertices are numbered 1 to 4 and the last patch wraps round: p = 3 gives a = 4 and b =
    // 1. From p = 4 on the corners repeat, but the bump heights still differ.
    const int a = p % kBaseVertexCount + 1;
    const int b = (p + 1) % kBaseVertexCount + 1;
    // The two shapes use the keys at times 0 and 1; the middle key reaches the scene only through
    // the control mesh below.
    const Vec3d* first = kKeyPositions[0];
    const Vec3d* last = kKeyPositions[2];
    scene.firstGrids.push_back(
        makeBumpGrid(maxLevel, first[a], first[b], first[kApex], 0.12 + 0.01 * p));
    scene.secondGrids.push_back(
        makeBumpGrid(maxLevel, last[a], last[b], last[kApex], -0.08 - 0.01 * p));
    scene.mesh.patchCorners.push_back(IntArray{a, b, kApex});
  }
  for (int k = 0; k < 3; ++k) {
    scene.mesh.keyTimes.push_back(kKeyTimes[k]);
    scene.mesh.keyPositions.emplace_back(kKeyPositions[k], kKeyPositions[k] + kPyramidVertexCount);
  }
  return scene;
}

Scene makeSceneRecord(const SceneData& scene) {
  return makeScene(scene.maxLevel, scene.firstGrids, scene.secondGrids, scene.mesh);
}

std::vector<DoubleArray>& shapeGrids(SceneData& scene, int shape) {
  // The reference lets a test change the grids in place; any shape other than 0 selects the second
  // set.
  return shape == 0 ? scene.firstGrids : scene.secondGrids;
}

std::vector<std::string> makeSceneTokens(const SceneData& scene) {
  constexpr std::size_t kReservedTokenIndex = 2;
  std::istringstream text(formatScene(makeSceneRecord(scene)));
  std::vector<std::string> tokens;
  for (std::string token; text >> token;) tokens.push_back(token);
  // The record is built without scene.reserved, so the number is put in afterwards, at its place
  // in the file's text.
  tokens[kReservedTokenIndex] = std::to_string(scene.reserved);
  return tokens;
}

std::size_t vertexCountTokenIndex(const SceneData& scene) {
  // Three numbers come before the grids. With four patches at level 2, each of the eight grids
  // adds 45, so V is token 363 and K token 364.
  std::size_t index = 3;
  for (const DoubleArray& grid : scene.firstGrids) index += grid.size();
  for (const DoubleArray& grid : scene.secondGrids) index += grid.size();
  return index;
}

std::string joinTokens(const std::vector<std::string>& tokens,
                       const std::vector<std::string>& separators) {
  std::string text;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    text += tokens[i];
    // Separators repeat in turn and one also follows the last token, so the text ends with a
    // separator. The list must not be empty, as its size is the divisor.
    text += separators[i % separators.size()];
  }
  return text;
}

bool writeTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // If the file couldn't be opened, the stream is already in a failed state and this returns
  // false.
  return static_cast<bool>(out);
}

bool writeSceneFile(const std::string& path, const SceneData& scene) {
  return writeTextFile(path, joinTokens(makeSceneTokens(scene), {"\n"}));
}

bool writeAtlasPair(const std::string& dir, int size) {
  constexpr int kComponents = 3;
  // BGR bytes of a normal tilted towards +x (venus) and towards +y (tiger).
  const std::uint8_t kVenus[kComponents] = {230, 128, 170};
  // The bytes stand in the order B, G, R and hold z, y, x. Mapped to [-1, 1], 230 is about 0.8,
  // 170 about 0.33 and 128 nearly 0.
  const std::uint8_t kTiger[kComponents] = {230, 170, 128};
  const struct {
    const char* name;
    const std::uint8_t* bgr;
  } files[] = {{"venus", kVenus}, {"tiger", kTiger}};
  for (const auto& file : files) {
    TgaImage image;
    image.width = size;
    image.height = size;
    image.components = kComponents;
    image.format = kFormatBgr;
    for (int i = 0; i < size * size; ++i) {
      image.pixels.insert(image.pixels.end(), file.bgr, file.bgr + kComponents);
    }
    std::string path = dir + "/" + file.name + std::to_string(size) + ".tga";
    std::string error;
    // Stops at the first failure, so the venus file may already exist when the tiger file can't be
    // written.
    if (!writeTga(path.c_str(), image, TgaEncoding::kRaw, error)) return false;
  }
  return true;
}
