/*
 * Cuts the faces of a mesh into a finer grid, shifts its vertices by repeatable noise and writes a
 * mesh out as PLY. The steps share nothing but the mesh, which the roughening changes in place.
 * Subdividing makes the points on edges before those inside faces, so that both faces of an edge
 * pick up the same indices.
 */
#include "tests/mesh/scan_shapes.h"

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "core/vec3d_math.h"

// Edge points are stored once, running from the lower index to the higher, so a walk the other way
// counts back from the end: with 5 segments, step 1 from the higher end is the first point + 3,
// the last of the four.
static int findEdgePoint(const std::map<std::pair<int, int>, int>& edges, int segments, int from,
                         int to, int step) {
  if (step == 0) return from;
  if (step == segments) return to;
  if (from < to) return edges.at({from, to}) + step - 1;
  return edges.at({to, from}) + segments - step - 1;
}

TriangleMesh subdivideFaces(const TriangleMesh& mesh, int segments) {
  TriangleMesh finer;
  finer.positions = mesh.positions;
  std::map<std::pair<int, int>, int> edges; // first of the segments - 1 points from the lower index
  const int faceCount = countTriangles(mesh);
  for (int f = 0; f < faceCount; ++f) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int a = mesh.triangles[3 * f + k];
      const int b = mesh.triangles[3 * f + (k + 1) % 3];
      // Only the walk from lower to higher index makes the points. This relies on a closed,
      // consistently wound mesh, where the two faces of an edge walk it in opposite directions; an
      // edge walked only downwards would have no entry for findEdgePoint to look up.
      if (a > b || edges.count({a, b})) continue;
      edges[{a, b}] = static_cast<int>(finer.positions.size());
      for (int s = 1; s < segments; ++s) {
        const double t = double(s) / segments;
        finer.positions.push_back(addVectors(mesh.positions[a],
                                             scaleVector(subtractVectors(mesh.positions[b], mesh.positions[a]), t)));
      }
    }
  }
  IntArray grid;
  for (int f = 0; f < faceCount; ++f) {
    const int a = mesh.triangles[3 * f], b = mesh.triangles[3 * f + 1], c = mesh.triangles[3 * f + 2];
    const Vec3d pa = mesh.positions[a];
    const Vec3d ab = subtractVectors(mesh.positions[b], pa);
    const Vec3d ac = subtractVectors(mesh.positions[c], pa);
    // Point (i, j) is a + ab i / s + ac j / s; its index at i * (s + 1) + j.
    grid.assign((segments + 1) * (segments + 1), -1);
    for (int i = 0; i <= segments; ++i) {
      for (int j = 0; i + j <= segments; ++j) {
        int index;
        // The corners need no case of their own: (0, 0) gives a, (segments, 0) gives b and (0,
        // segments) gives c, as findEdgePoint returns the end indices themselves.
        if (j == 0) {
          index = findEdgePoint(edges, segments, a, b, i);
        } else if (i == 0) {
          index = findEdgePoint(edges, segments, a, c, j);
        } else if (i + j == segments) {
          index = findEdgePoint(edges, segments, b, c, j);
        } else {
          index = static_cast<int>(finer.positions.size());
          finer.positions.push_back(addVectors(pa, addVectors(scaleVector(ab, double(i) / segments),
                                                              scaleVector(ac, double(j) / segments))));
        }
        grid[i * (segments + 1) + j] = index;
      }
    }
    auto at = [&](int i, int j) { return grid[i * (segments + 1) + j]; };
    for (int i = 0; i < segments; ++i) {
      for (int j = 0; i + j < segments; ++j) {
        finer.triangles.insert(finer.triangles.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
        // The second triangle of a cell exists only short of the slanted edge b-c, and it is wound
        // like the first. With 3 segments this gives 6 + 3 = 9 triangles.
        if (i + j + 1 < segments) {
          finer.triangles.insert(finer.triangles.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
        }
      }
    }
  }
  return finer;
}

// A number in [-1, 1] from a seed and an index (a 32-bit integer hash).
static double hashToSigned(unsigned seed, unsigned index) {
  std::uint32_t h = seed * 0x9E3779B9u ^ index;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  // Maps 0 to -1 and the largest 32-bit value to 1, both ends included.
  return 2.0 * (double(h) / 4294967295.0) - 1.0;
}

void roughenSurface(TriangleMesh& mesh, double share, unsigned seed) {
  Vec3dArray normals(mesh.positions.size());
  DoubleArray shortest(mesh.positions.size(), HUGE_VAL);
  for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
    const Vec3d& a = mesh.positions[mesh.triangles[f]];
    const Vec3d& b = mesh.positions[mesh.triangles[f + 1]];
    const Vec3d& c = mesh.positions[mesh.triangles[f + 2]];
    // Left unnormalised, its length is twice the face's area, so larger faces weigh more in the
    // vertex normal.
    const Vec3d area = crossVectors(subtractVectors(b, a), subtractVectors(c, a));
    for (int k = 0; k < 3; ++k) {
      const int v = mesh.triangles[f + k];
      const int w = mesh.triangles[f + (k + 1) % 3];
      normals[v] = addVectors(normals[v], area);
      const double length = computeLength(subtractVectors(mesh.positions[w], mesh.positions[v]));
      shortest[v] = std::min(shortest[v], length);
      shortest[w] = std::min(shortest[w], length);
    }
  }
  Vec3dArray moved = mesh.positions;
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    const double length = computeLength(normals[v]);
    // A vertex without faces, or whose area vectors cancel out, stays where it is; this also
    // avoids dividing by zero below.
    if (!(length > 0.0)) continue;
    const double amplitude = share * shortest[v];
    // Hashing the index makes the offset independent of visiting order. With a share of 0.25 and a
    // shortest edge of 0.04 it stays within 0.01 either way.
    const double offset = amplitude * hashToSigned(seed, static_cast<unsigned>(v));
    moved[v] = addVectors(mesh.positions[v], scaleVector(normals[v], offset / length));
  }
  mesh.positions.swap(moved);
}

bool writeBinaryPly(const std::string& path, const TriangleMesh& mesh) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "ply\nformat binary_little_endian 1.0\nelement vertex %zu\nproperty float x\n"
                     "property float y\nproperty float z\nelement face %zu\n"
                     "property list uchar int vertex_indices\nend_header\n",
               mesh.positions.size(), mesh.triangles.size() / 3);
  for (const Vec3d& p : mesh.positions) {
    const float xyz[3] = {float(p.x), float(p.y), float(p.z)};
    std::fwrite(xyz, sizeof xyz, 1, file);
  }
  for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
    const unsigned char count = 3;
    const std::int32_t corners[3] = {mesh.triangles[f], mesh.triangles[f + 1], mesh.triangles[f + 2]};
    // Count and corners are written separately, so no padding gets between them: 1 + 12 bytes a
    // face.
    std::fwrite(&count, 1, 1, file);
    std::fwrite(corners, sizeof corners, 1, file);
  }
  return std::fclose(file) == 0;
}
