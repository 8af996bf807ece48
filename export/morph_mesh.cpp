/*
 * Samples moving patches at chosen times and turns them into one indexed mesh with a morph target
 * per interval between breaks. The vertices used by the patches' triangles become slots; boundary
 * slots of different patches that stay close at every sampled time are joined with a union-find,
 * and each group becomes one mesh vertex. Positions and normals are then taken at each break, and
 * the targets store the steps between neighbouring breaks. The interval middles, sampled along
 * with the breaks, show how far linear morphing strays from the evaluated surface.
 */
#include "export/morph_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "core/vec3d_math.h"
#include "scene/place.h"

namespace {

constexpr double kMorphStart = 0.0;
// One cell is enough because cells are as wide as the tolerance. With tolerance zero only equal
// points can weld, and they share a cell.
constexpr int kNeighbourReach = 1; // cells searched on each side for weld partners
constexpr double kUnitCell = 1.0;   // cell size when the tolerance is zero
const Vec3d kFallbackNormal{0.0, 0.0, 1.0};

// A grid vertex of one patch.
struct VertexRef {
  int patch = 0;
  int vertex = 0;
};

// Integer cell of the welding grid.
struct Cell {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t z = 0;
  bool operator==(const Cell& other) const {
    return x == other.x && y == other.y && z == other.z;
  }
};

struct CellHash {
  std::size_t operator()(const Cell& c) const {
    // Unsigned arithmetic lets the products wrap without undefined behaviour. A collision costs
    // only time, because the map still compares cells with operator==.
    const std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull ^
                            static_cast<std::uint64_t>(c.y) * 0xC2B2AE3D27D4EB4Full ^
                            static_cast<std::uint64_t>(c.z) * 0x165667B19E3779F9ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

double largestComponent(const Vec3d& a) {
  return std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)});
}

// Flags of the vertices on a patch's three edges: row 0, column 0 and the
// diagonal where column + row is 2^L.
std::vector<std::uint8_t> findBoundaryVertices(const Patch& patch) {
  std::vector<std::uint8_t> boundary(patch.vertices.size(), 0);
  const int edge = 1 << patch.maxLevel;
  // Row r holds edge - r + 1 vertices, stored one after another. At maxLevel 2 the rows have 5, 4,
  // 3, 2 and 1 vertices: 12 of the 15 are flagged and 3 are interior.
  for (int r = 0; r <= edge; ++r) {
    const int first = patch.rowStart[r];
    const int last = first + edge - r;
    for (int i = first; i <= last; ++i) {
      if (r == 0 || i == first || i == last) boundary[i] = 1;
    }
  }
  return boundary;
}

int findRoot(IntArray& parent, int slot) {
  while (parent[slot] != slot) {
    // Points each visited slot at its grandparent, which shortens the chain for later searches.
    parent[slot] = parent[parent[slot]];
    slot = parent[slot];
  }
  return slot;
}

// The smaller slot becomes the root, so a group's root is its first slot.
void joinSlots(IntArray& parent, int a, int b) {
  const int rootA = findRoot(parent, a);
  const int rootB = findRoot(parent, b);
  if (rootA == rootB) return;
  parent[std::max(rootA, rootB)] = std::min(rootA, rootB);
}

// Unit per-vertex normals of `positions` over `triangles`.
void computeVertexNormals(const Vec3dArray& positions, const IntArray& triangles,
                          Vec3dArray& normals) {
  normals.assign(positions.size(), Vec3d{});
  for (std::size_t k = 0; k + kCornersPerTriangle <= triangles.size(); k += kCornersPerTriangle) {
    const Vec3d& a = positions[triangles[k]];
    // The cross product is left unnormalised: its length is twice the triangle's area, so larger
    // triangles weigh more in the sum.
    const Vec3d normal =
        cross(positions[triangles[k + 1]] - a, positions[triangles[k + 2]] - a);
    for (int c = 0; c < kCornersPerTriangle; ++c) {
      Vec3d& sum = normals[triangles[k + c]];
      sum += normal;
    }
  }
  for (Vec3d& normal : normals) {
    const double size = computeLength(normal);
    // A vertex whose normals sum to zero, as when its triangles are all degenerate, gets the
    // fallback instead of NaNs from a division by zero.
    normal = size > 0.0 ? normal / size : kFallbackNormal;
  }
}

}  // namespace

DoubleArray computeMorphBreakTimes(const ControlMesh& controlMesh,
                                   InterpolationMode interpolationMode) {
  DoubleArray breaks{kMorphStart};
  if (interpolationMode == InterpolationMode::kBezier) {
    // Key times at or outside the ends are skipped, since both ends are added here and would
    // otherwise appear twice. The times are not sorted, so the breaks rise only if keyTimes does.
    for (double time : controlMesh.keyTimes) {
      if (time > kMorphStart && time < kMorphEnd) breaks.push_back(time);
    }
  }
  breaks.push_back(kMorphEnd);
  return breaks;
}

// `patches` serves as working storage: each evaluation below is read back from its vertices, so
// the caller should not count on the positions it passed in.
void buildMorphMesh(std::vector<Patch>& patches, const ControlMesh& controlMesh,
                    InterpolationMode interpolationMode, MorphMesh& mesh) {
  mesh = MorphMesh{};
  mesh.breakTimes = computeMorphBreakTimes(controlMesh, interpolationMode);
  const std::size_t breakCount = mesh.breakTimes.size();
  const std::size_t intervalCount = breakCount - 1;

  // Slots: the grid vertices the triangle lists use, in order of first use.
  std::vector<VertexRef> slots;
  std::vector<IntArray> slotOf(patches.size());
  IntArray slotTriangles;
  std::size_t cornerCount = 0;
  for (const Patch& patch : patches) cornerCount += patch.triangles.size();
  slotTriangles.reserve(cornerCount);
  for (std::size_t p = 0; p < patches.size(); ++p) {
    const Patch& patch = patches[p];
    slotOf[p].assign(patch.vertices.size(), kNoIndex);
    for (int vertex : patch.triangles) {
      // A reference, so that giving a slot also records it for later corners. A patch with
      // triangles 4 7 5 and 5 7 8 yields slots 0 1 2 and 2 1 3.
      int& slot = slotOf[p][vertex];
      if (slot == kNoIndex) {
        slot = static_cast<int>(slots.size());
        slots.push_back(VertexRef{static_cast<int>(p), vertex});
      }
      slotTriangles.push_back(slot);
    }
  }
  const std::size_t slotCount = slots.size();

  // The surface at every break, then in the middle of every interval.
  DoubleArray sampleTimes = mesh.breakTimes;
  // Breaks 0, 0.5 and 1 give the samples 0, 0.5, 1, 0.25, 0.75: sample k is break k, and sample
  // breakCount + j is the middle of interval j.
  for (std::size_t j = 0; j < intervalCount; ++j) {
    sampleTimes.push_back(0.5 * (mesh.breakTimes[j] + mesh.breakTimes[j + 1]));
  }
  std::vector<Vec3dArray> samples(sampleTimes.size(), Vec3dArray(slotCount));
  Vec3dArray controlPositions;
  DoubleArray weights;
  Vec3d low{HUGE_VAL, HUGE_VAL, HUGE_VAL};
  Vec3d high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (std::size_t i = 0; i < sampleTimes.size(); ++i) {
    evaluatePatchesAt(patches, controlMesh, sampleTimes[i], interpolationMode, controlPositions,
                      weights);
    Vec3dArray& sample = samples[i];
    for (std::size_t s = 0; s < slotCount; ++s) {
      const Vec3d& pos = patches[slots[s].patch].vertices[slots[s].vertex].pos;
      sample[s] = pos;
      low = Vec3d{std::min(low.x, pos.x), std::min(low.y, pos.y), std::min(low.z, pos.z)};
      high = Vec3d{std::max(high.x, pos.x), std::max(high.y, pos.y), std::max(high.z, pos.z)};
    }
  }
  // The diagonal of the box around all samples together, not of one moment. Without slots the box
  // is still infinite and must not be used.
  if (slotCount > 0) mesh.sceneSize = computeLength(high - low);

  // Weld boundary vertices of different patches that stay together.
  const double tolerance = kWeldTolerance * mesh.sceneSize;
  const double cellSize = tolerance > 0.0 ? tolerance : kUnitCell;
  auto cellOf = [&](const Vec3d& p) {
    return Cell{static_cast<std::int64_t>(std::floor((p.x - low.x) / cellSize)),
                static_cast<std::int64_t>(std::floor((p.y - low.y) / cellSize)),
                static_cast<std::int64_t>(std::floor((p.z - low.z) / cellSize))};
  };
  auto stayTogether = [&](int a, int b) {
    // Tests the interval middles too, so patches that touch at some moments and part at others are
    // not welded.
    for (const Vec3dArray& sample : samples) {
      if (largestComponent(sample[a] - sample[b]) > tolerance) return false;
    }
    return true;
  };
  std::vector<std::vector<std::uint8_t>> boundary;
  for (const Patch& patch : patches) boundary.push_back(findBoundaryVertices(patch));
  IntArray parent(slotCount);
  for (std::size_t s = 0; s < slotCount; ++s) parent[s] = static_cast<int>(s);
  std::unordered_map<Cell, IntArray, CellHash> grid;
  for (std::size_t s = 0; s < slotCount; ++s) {
    const VertexRef& ref = slots[s];
    if (!boundary[ref.patch][ref.vertex]) continue;
    // The grid holds positions at the first break only. That suffices to find candidates, as
    // partners must be close at that time as well.
    const Cell home = cellOf(samples[0][s]);
    for (int dx = -kNeighbourReach; dx <= kNeighbourReach; ++dx) {
      for (int dy = -kNeighbourReach; dy <= kNeighbourReach; ++dy) {
        for (int dz = -kNeighbourReach; dz <= kNeighbourReach; ++dz) {
          const auto found = grid.find(Cell{home.x + dx, home.y + dy, home.z + dz});
          if (found == grid.end()) continue;
          for (int other : found->second) {
            // Slots of one patch are not compared with each other, though both may enter a group
            // through a slot of another patch.
            if (slots[other].patch != ref.patch && stayTogether(other, static_cast<int>(s))) {
              joinSlots(parent, other, static_cast<int>(s));
            }
          }
        }
      }
    }
    // Entered after the search, so a slot never meets itself and each pair is tested once.
    grid[home].push_back(static_cast<int>(s));
  }

  // Mesh vertices: one per group, numbered when its first slot comes.
  IntArray vertexOfSlot(slotCount, kNoIndex);
  IntArray rootSlots;
  for (std::size_t s = 0; s < slotCount; ++s) {
    // A root is the smallest slot of its group, so its vertex number is already set when a later
    // member asks for it.
    const int root = findRoot(parent, static_cast<int>(s));
    if (root == static_cast<int>(s)) {
      vertexOfSlot[s] = static_cast<int>(rootSlots.size());
      rootSlots.push_back(root);
    } else {
      vertexOfSlot[s] = vertexOfSlot[root];
      ++mesh.weldedCount;
    }
  }
  mesh.triangles.reserve(slotTriangles.size());
  for (int slot : slotTriangles) mesh.triangles.push_back(vertexOfSlot[slot]);

  // Positions and normals at the breaks; the targets are their steps.
  std::vector<Vec3dArray> positions(breakCount);
  std::vector<Vec3dArray> normals(breakCount);
  const std::size_t vertexCount = rootSlots.size();
  for (std::size_t k = 0; k < breakCount; ++k) {
    positions[k].resize(vertexCount);
    // A welded vertex takes the position of its group's first slot at every break, so the choice
    // cannot jump between breaks.
    for (std::size_t v = 0; v < vertexCount; ++v) positions[k][v] = samples[k][rootSlots[v]];
    computeVertexNormals(positions[k], mesh.triangles, normals[k]);
  }
  mesh.positions = positions.front();
  mesh.normals = normals.front();
  for (std::size_t j = 0; j < intervalCount; ++j) {
    MorphTarget& target = mesh.targets.emplace_back();
    target.positionDeltas.resize(vertexCount);
    target.normalDeltas.resize(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v) {
      // Each delta starts from the previous break, not the first: adding targets 0 to j in full to
      // the base gives break j + 1, up to rounding.
      target.positionDeltas[v] = positions[j + 1][v] - positions[j][v];
      target.normalDeltas[v] = normals[j + 1][v] - normals[j][v];
    }
    const Vec3dArray& middle = samples[breakCount + j];
    for (std::size_t s = 0; s < slotCount; ++s) {
      const Vec3d& start = positions[j][vertexOfSlot[s]];
      const Vec3d& end = positions[j + 1][vertexOfSlot[s]];
      const Vec3d expected{0.5 * (start.x + end.x), 0.5 * (start.y + end.y),
                           0.5 * (start.z + end.z)};
      // A slot at 0 and 2 on one axis is expected at 1 halfway; if the surface is at 1.3 there,
      // the deviation is 0.3. Measuring per slot also counts the shift that welding caused.
      mesh.midpointDeviation =
          std::max(mesh.midpointDeviation, computeLength(middle[s] - expected));
    }
  }
}
