#include "mesh/weld.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

constexpr int kNoVertex = -1;

// Key of a position for welding: its three coordinates' bits, with -0
// taken as +0 so that the two zeros weld.
struct KeyedVertex {
  std::uint64_t bits[kCornersPerTriangle];
  int index;
};

static std::uint64_t coordinateBits(double value) {
  if (value == 0.0) value = 0.0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

static bool hasRepeatedCorner(const int* corner) {
  return corner[0] == corner[1] || corner[1] == corner[2] || corner[2] == corner[0];
}

// Drops the triangles that use one vertex twice; returns how many.
static int dropRepeatedCorners(IntArray& triangles) {
  size_t kept = 0;
  int dropped = 0;
  for (size_t t = 0; t < triangles.size(); t += kCornersPerTriangle) {
    if (hasRepeatedCorner(&triangles[t])) {
      ++dropped;
      continue;
    }
    for (int k = 0; k < kCornersPerTriangle; ++k) triangles[kept + k] = triangles[t + k];
    kept += kCornersPerTriangle;
  }
  triangles.resize(kept);
  return dropped;
}

// Offsets of a compressed list per vertex from the entry counts.
static IntArray makeOffsets(const IntArray& counts) {
  IntArray offsets(counts.size() + 1, 0);
  for (size_t v = 0; v < counts.size(); ++v) offsets[v + 1] = offsets[v] + counts[v];
  return offsets;
}

// Marks the vertices that lie on an edge of exactly one triangle.
static std::vector<char> markOpenEdgeVertices(const IntArray& triangles, int vertexCount) {
  // Each edge is listed once under its smaller end, as its larger end.
  IntArray counts(vertexCount, 0);
  for (size_t t = 0; t < triangles.size(); t += kCornersPerTriangle) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int a = triangles[t + k];
      const int b = triangles[t + (k + 1) % kCornersPerTriangle];
      ++counts[std::min(a, b)];
    }
  }
  const IntArray offsets = makeOffsets(counts);
  IntArray ends(offsets.back());
  IntArray fill(offsets.begin(), offsets.end() - 1);
  for (size_t t = 0; t < triangles.size(); t += kCornersPerTriangle) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int a = triangles[t + k];
      const int b = triangles[t + (k + 1) % kCornersPerTriangle];
      ends[fill[std::min(a, b)]++] = std::max(a, b);
    }
  }
  std::vector<char> open(vertexCount, 0);
  for (int v = 0; v < vertexCount; ++v) {
    std::sort(ends.begin() + offsets[v], ends.begin() + offsets[v + 1]);
    for (int i = offsets[v]; i < offsets[v + 1];) {
      int j = i + 1;
      while (j < offsets[v + 1] && ends[j] == ends[i]) ++j;
      if (j - i == 1) open[v] = open[ends[i]] = 1;
      i = j;
    }
  }
  return open;
}

// Welds each open-edge vertex to the first open-edge vertex at its
// position: fills `target` (every vertex to itself or its representative)
// and returns the number of vertices merged away.
static int weldOpenVertices(const Vec3dArray& positions, const std::vector<char>& open, IntArray& target) {
  target.resize(positions.size());
  std::iota(target.begin(), target.end(), 0);
  std::vector<KeyedVertex> keyed;
  for (size_t v = 0; v < positions.size(); ++v) {
    if (!open[v]) continue;
    const Vec3d& p = positions[v];
    keyed.push_back(KeyedVertex{{coordinateBits(p.x), coordinateBits(p.y), coordinateBits(p.z)},
                                static_cast<int>(v)});
  }
  std::sort(keyed.begin(), keyed.end(), [](const KeyedVertex& a, const KeyedVertex& b) {
    const int order = std::memcmp(a.bits, b.bits, sizeof a.bits);
    return order != 0 ? order < 0 : a.index < b.index;
  });
  int welded = 0;
  for (size_t i = 0; i < keyed.size();) {
    size_t j = i + 1;
    while (j < keyed.size() && std::memcmp(keyed[j].bits, keyed[i].bits, sizeof keyed[i].bits) == 0) {
      target[keyed[j].index] = keyed[i].index;
      ++welded;
      ++j;
    }
    i = j;
  }
  return welded;
}

static int findRoot(IntArray& parent, int i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// Gives every fan of faces around a vertex but the first its own copy of
// the vertex. Faces around a vertex belong to one fan when a chain of
// shared edges joins them. Returns the number of copies added.
static int splitFans(Vec3dArray& positions, IntArray& triangles) {
  const int vertexCount = static_cast<int>(positions.size());
  IntArray counts(vertexCount, 0);
  for (int corner : triangles) ++counts[corner];
  const IntArray offsets = makeOffsets(counts);
  IntArray faces(offsets.back());
  IntArray fill(offsets.begin(), offsets.end() - 1);
  for (size_t c = 0; c < triangles.size(); ++c) {
    faces[fill[triangles[c]]++] = static_cast<int>(c / kCornersPerTriangle);
  }
  int added = 0;
  std::vector<std::pair<int, int>> neighbours;  // (other corner, local face)
  IntArray parent;
  IntArray copyOfRoot;
  for (int v = 0; v < vertexCount; ++v) {
    const int first = offsets[v];
    const int degree = offsets[v + 1] - first;
    if (degree < 2) continue;
    neighbours.clear();
    for (int i = 0; i < degree; ++i) {
      const int* corner = &triangles[static_cast<size_t>(faces[first + i]) * kCornersPerTriangle];
      for (int k = 0; k < kCornersPerTriangle; ++k) {
        if (corner[k] != v) neighbours.emplace_back(corner[k], i);
      }
    }
    std::sort(neighbours.begin(), neighbours.end());
    parent.resize(degree);
    std::iota(parent.begin(), parent.end(), 0);
    for (size_t i = 1; i < neighbours.size(); ++i) {
      if (neighbours[i].first != neighbours[i - 1].first) continue;
      const int a = findRoot(parent, neighbours[i].second);
      const int b = findRoot(parent, neighbours[i - 1].second);
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    // The fan of the vertex's first face keeps it; the others get copies.
    copyOfRoot.assign(degree, kNoVertex);
    copyOfRoot[findRoot(parent, 0)] = v;
    for (int i = 0; i < degree; ++i) {
      const int root = findRoot(parent, i);
      if (copyOfRoot[root] == kNoVertex) {
        copyOfRoot[root] = static_cast<int>(positions.size());
        positions.push_back(positions[v]);
        ++added;
      }
      if (copyOfRoot[root] == v) continue;
      int* corner = &triangles[static_cast<size_t>(faces[first + i]) * kCornersPerTriangle];
      for (int k = 0; k < kCornersPerTriangle; ++k) {
        if (corner[k] == v) corner[k] = copyOfRoot[root];
      }
    }
  }
  return added;
}

void weldMesh(MeshSource& source, TriangleMesh& mesh, MeshReadReport& report) {
  const int fileVertexCount = static_cast<int>(source.positions.size());
  report.fileVertexCount = fileVertexCount;
  IntArray& triangles = source.triangles;
  report.repeatedCornerCount = dropRepeatedCorners(triangles);

  // A triangle dropped after welding can open edges of its neighbours, so
  // welding repeats until nothing more joins; then reading the result
  // again changes nothing.
  IntArray target;
  for (;;) {
    const int welded =
        weldOpenVertices(source.positions, markOpenEdgeVertices(triangles, fileVertexCount), target);
    if (welded == 0) break;
    report.weldedVertexCount += welded;
    for (int& corner : triangles) corner = target[corner];
    report.repeatedCornerCount += dropRepeatedCorners(triangles);
  }
  report.splitVertexCount = splitFans(source.positions, triangles);

  // Number the used vertices by first use.
  IntArray newIndex(source.positions.size(), kNoVertex);
  mesh.positions.clear();
  mesh.positions.reserve(source.positions.size());
  for (int& corner : triangles) {
    if (newIndex[corner] == kNoVertex) {
      newIndex[corner] = static_cast<int>(mesh.positions.size());
      mesh.positions.push_back(source.positions[corner]);
    }
    corner = newIndex[corner];
  }
  mesh.positions.shrink_to_fit();
  mesh.triangles.swap(triangles);
  report.unusedVertexCount = fileVertexCount - report.weldedVertexCount + report.splitVertexCount -
                             countVertices(mesh);
}
