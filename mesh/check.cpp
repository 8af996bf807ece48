/*
 * Decides whether a triangle mesh is one closed, orientable, sphere-like surface, and makes the
 * winding of its faces agree. The checks run from coordinates to edges, vertex fans, orientation,
 * pieces and Euler characteristic, and the first that fails ends the run with its message. The
 * order matters: linkFaces builds the table of faces across edges that the fan and orientation
 * walks read, and the handle count holds only for a single orientable piece. Faces are turned only
 * after every check has passed.
 */
#include "mesh/check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/vec3d_math.h"

constexpr int kNoFace = -1;
// A face counts as zero-area when twice its area is below this fraction of
// its longest edge squared.
constexpr double kZeroAreaFraction = 1e-14;

// One directed edge of one face, sorted so that the uses of an edge meet.
struct EdgeUse {
  // The smaller and larger vertex index, so both directions of an edge compare equal: 7 to 3 and 3
  // to 7 are both stored as 3, 7.
  int low;
  int high;
  int face;
  int corner; // the edge runs from corner to corner + 1 of face
};

// Adds no space after the noun, so callers pass it with one: "vertex " gives "1 vertex " and the
// next text can follow directly.
static std::string plural(int count, const char* singular, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? singular : many);
}

static std::string formatCoordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

static bool checkFinite(const TriangleMesh& mesh, std::string& detail) {
  int badCount = 0;
  int firstBad = -1;
  for (int i = 0; i < countVertices(mesh); ++i) {
    const Vec3d& p = mesh.positions[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      // Every bad vertex is counted, but only the first is kept for the message.
      if (badCount++ == 0) firstBad = i;
    }
  }
  if (badCount == 0) return true;
  const Vec3d& p = mesh.positions[firstBad];
  // Both choices test x, y, z in the same order, so the axis named and the value printed belong
  // together: (1, nan, inf) reports y.
  const char* axis = !std::isfinite(p.x) ? "x" : !std::isfinite(p.y) ? "y" : "z";
  const double value = !std::isfinite(p.x) ? p.x : !std::isfinite(p.y) ? p.y : p.z;
  detail = plural(badCount, "vertex ", "vertices ") + kNotFiniteText + " (vertex " +
           std::to_string(firstBad) + ": " + axis + " = " + formatCoordinate(value) + ")";
  return false;
}

// The corner wraps around, so callers may pass corner + 1 or corner + 2: with three corners, 2 + 1
// reads corner 0.
static int cornerVertex(const TriangleMesh& mesh, int face, int corner) {
  return mesh.triangles[kCornersPerTriangle * face + corner % kCornersPerTriangle];
}

// Fills `across` (three entries per face: the face across the edge from
// corner k to k + 1) when every edge has exactly two faces; otherwise
// returns false with the detail.
static bool linkFaces(const TriangleMesh& mesh, IntArray& across, int& edgeCount,
                      std::string& detail) {
  const int faceCount = countTriangles(mesh);
  std::vector<EdgeUse> uses;
  uses.reserve(mesh.triangles.size());
  for (int f = 0; f < faceCount; ++f) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int a = cornerVertex(mesh, f, k);
      const int b = cornerVertex(mesh, f, k + 1);
      uses.push_back(EdgeUse{std::min(a, b), std::max(a, b), f, k});
    }
  }
  std::sort(uses.begin(), uses.end(), [](const EdgeUse& a, const EdgeUse& b) {
    return a.low != b.low ? a.low < b.low : a.high != b.high ? a.high < b.high : a.face < b.face;
  });
  across.assign(mesh.triangles.size(), kNoFace);
  int boundaryCount = 0;
  int crowdedCount = 0;
  edgeCount = 0;
  // Each pass takes one run of equal edges, from start up to but not including end. Uses (1,2),
  // (1,2), (1,3) give a linked pair, then a boundary edge, and edgeCount 2.
  for (size_t start = 0; start < uses.size();) {
    size_t end = start + 1;
    while (end < uses.size() && uses[end].low == uses[start].low &&
           uses[end].high == uses[start].high) {
      ++end;
    }
    ++edgeCount;
    if (end - start == 1) {
      ++boundaryCount;
    } else if (end - start > 2) {
      ++crowdedCount;
    } else {
      const EdgeUse& a = uses[start];
      const EdgeUse& b = uses[start + 1];
      across[kCornersPerTriangle * a.face + a.corner] = b.face;
      across[kCornersPerTriangle * b.face + b.corner] = a.face;
    }
    start = end;
  }
  // Crowded edges are reported ahead of boundary edges when a mesh has both. Past these two tests
  // no entry of `across` is kNoFace, which lets checkMesh index with them unchecked.
  if (crowdedCount > 0) {
    detail = std::string(kNotManifoldText) + ": " +
             plural(crowdedCount, "edge ", "edges ") + kSharedEdgeText;
    return false;
  }
  if (boundaryCount > 0) {
    detail = std::string(kNotClosedText) + ": " + std::to_string(boundaryCount) + " " +
             kBoundaryEdgeText + (boundaryCount == 1 ? "" : "s");
    return false;
  }
  return true;
}

static int findCorner(const TriangleMesh& mesh, int face, int vertex) {
  for (int k = 0; k < kCornersPerTriangle; ++k) {
    if (cornerVertex(mesh, face, k) == vertex) return k;
  }
  return -1;
}

// The face across the edge (vertex, other) of `face`.
static int faceAcross(const TriangleMesh& mesh, const IntArray& across, int face, int vertex,
                      int other) {
  for (int k = 0; k < kCornersPerTriangle; ++k) {
    const int a = cornerVertex(mesh, face, k);
    const int b = cornerVertex(mesh, face, k + 1);
    // Matches the edge in either direction, because the faces need not agree in winding yet when
    // the fans are walked.
    if ((a == vertex && b == other) || (a == other && b == vertex)) {
      return across[kCornersPerTriangle * face + k];
    }
  }
  return kNoFace;
}

// Counts the vertices whose faces do not form one closed fan: walking
// around the vertex from one face must meet every face of it.
static int countBrokenFans(const TriangleMesh& mesh, const IntArray& across) {
  const int vertexCount = countVertices(mesh);
  const int faceCount = countTriangles(mesh);
  IntArray facesOfVertex(vertexCount, 0);
  IntArray firstFace(vertexCount, kNoFace);
  for (int f = 0; f < faceCount; ++f) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int v = cornerVertex(mesh, f, k);
      ++facesOfVertex[v];
      if (firstFace[v] == kNoFace) firstFace[v] = f;
    }
  }
  int brokenCount = 0;
  for (int v = 0; v < vertexCount; ++v) {
    // A vertex that no face uses has no fan to walk. It still counts in the Euler characteristic.
    if (firstFace[v] == kNoFace) continue;
    const int start = firstFace[v];
    int face = start;
    // `other` is the far end of the edge at v through which the walk leaves the current face.
    int other = cornerVertex(mesh, face, findCorner(mesh, face, v) + 1);
    int walked = 0;
    do {
      ++walked;
      const int next = faceAcross(mesh, across, face, v, other);
      // The count bounds a walk that never returns to its start; it then exceeds the vertex's face
      // count, so the vertex is counted as broken.
      if (next == kNoFace || walked > facesOfVertex[v]) break;
      // In the next face, leave through its other edge at v.
      const int corner = findCorner(mesh, next, v);
      const int b = cornerVertex(mesh, next, corner + 1);
      const int c = cornerVertex(mesh, next, corner + 2);
      // The edge just crossed is (v, other), so the walk goes on through the remaining corner:
      // with v = 5 and other = 7, face (5, 7, 9) is left through 9.
      other = b == other ? c : b;
      face = next;
    } while (face != start);
    // Two cones of four faces touching at their tips give 8 faces at v but a walk of 4, so v is
    // broken.
    if (walked != facesOfVertex[v]) ++brokenCount;
  }
  return brokenCount;
}

// Turns (4, 5, 6) into (4, 6, 5). The face's first and last edges trade places, so `across` no
// longer fits it and must not be read afterwards.
static void reverseFace(TriangleMesh& mesh, int face) {
  std::swap(mesh.triangles[kCornersPerTriangle * face + 1],
            mesh.triangles[kCornersPerTriangle * face + 2]);
}

// True when `face` runs along a -> b (not b -> a).
static bool runsAlong(const TriangleMesh& mesh, int face, int a, int b) {
  const int corner = findCorner(mesh, face, a);
  return cornerVertex(mesh, face, corner + 1) == b;
}

// On failure `mesh` is unchanged, `report` holds its defaults and `error` the reason.
bool checkMesh(const std::string& name, TriangleMesh& mesh, MeshCheckReport& report,
               std::string& error) {
  report = MeshCheckReport{};
  const std::string prefix = "mesh: " + name + ": ";
  std::string detail;
  if (!checkFinite(mesh, detail)) {
    error = prefix + detail;
    return false;
  }
  const int faceCount = countTriangles(mesh);
  // Needs its own test, since linkFaces finds no bad edge in a mesh without faces.
  if (faceCount == 0) {
    error = prefix + kNoTrianglesText;
    return false;
  }
  IntArray across;
  int edgeCount = 0;
  if (!linkFaces(mesh, across, edgeCount, detail)) {
    error = prefix + detail;
    return false;
  }
  const int brokenFans = countBrokenFans(mesh, across);
  if (brokenFans > 0) {
    error = prefix + kNotManifoldText + ": " + plural(brokenFans, "vertex ", "vertices ") + kFanText;
    return false;
  }

  // Orientation and pieces in one walk over the faces: flip[f] says whether
  // face f must turn to agree with the first face of its piece.
  std::vector<signed char> flip(faceCount, -1);
  int pieceCount = 0;
  bool orientable = true;
  IntArray stack;
  for (int seed = 0; seed < faceCount; ++seed) {
    if (flip[seed] >= 0) continue;
    ++pieceCount;
    flip[seed] = 0;
    stack.push_back(seed);
    while (!stack.empty()) {
      const int f = stack.back();
      stack.pop_back();
      for (int k = 0; k < kCornersPerTriangle; ++k) {
        const int g = across[kCornersPerTriangle * f + k];
        const int a = cornerVertex(mesh, f, k);
        const int b = cornerVertex(mesh, f, k + 1);
        // Agreeing neighbours run along a shared edge in opposite directions.
        const signed char wanted = static_cast<signed char>(runsAlong(mesh, g, a, b) ? 1 - flip[f] : flip[f]);
        // Marked before it is pushed, so each face enters the stack once. A face reached again
        // with the opposite demand means no consistent winding exists.
        if (flip[g] < 0) {
          flip[g] = wanted;
          stack.push_back(g);
        } else if (flip[g] != wanted) {
          orientable = false;
        }
      }
    }
  }
  if (!orientable) {
    error = prefix + kNotOrientableText;
    return false;
  }
  if (pieceCount > 1) {
    error = prefix + "has " + std::to_string(pieceCount) + " " + kPiecesText;
    return false;
  }
  // A closed orientable piece with h handles has V - E + F = 2 - 2h: a tetrahedron gives 4 - 6 + 4
  // = 2, a torus 0.
  const int euler = countVertices(mesh) - edgeCount + faceCount;
  if (euler != 2) {
    const std::string characteristic =
        "Euler characteristic " + std::to_string(euler) + "; a sphere-like mesh has 2";
    // Handles only lower the value in steps of two. An odd value or one above 2 comes from unused
    // vertices: a tetrahedron with one extra gives 3.
    if (euler < 2 && euler % 2 == 0) {
      const int handles = (2 - euler) / 2;
      error = prefix + "has " + std::to_string(handles) + " " + kHandlesText +
              (handles == 1 ? "" : "s") + " (" + characteristic + ")";
    } else {
      error = prefix + "is not sphere-like (" + characteristic + ")";
    }
    return false;
  }

  // Repairs: the smaller set of faces turns to agree with the larger.
  int flipCount = 0;
  for (signed char f : flip) flipCount += f;
  // Every flip is 0 or 1 by now, so their sum counts the faces to turn. With 7 of 10 marked 1, the
  // 3 marked 0 turn instead; on a tie those marked 1 turn.
  const signed char turn = flipCount * 2 > faceCount ? 0 : 1;
  for (int f = 0; f < faceCount; ++f) {
    if (flip[f] == turn) {
      reverseFace(mesh, f);
      ++report.reorientedFaceCount;
    }
  }
  double volume = 0.0;
  for (int f = 0; f < faceCount; ++f) {
    const Vec3d& a = mesh.positions[cornerVertex(mesh, f, 0)];
    const Vec3d& b = mesh.positions[cornerVertex(mesh, f, 1)];
    const Vec3d& c = mesh.positions[cornerVertex(mesh, f, 2)];
    // Adds six times the signed volume of the tetrahedron from the origin to the face. Only the
    // sign of the sum is used, and it means something only once the faces agree, so this follows
    // the repair above.
    volume += dot(a, cross(b, c));
    const Vec3d ab = b - a;
    const Vec3d ac = c - a;
    const Vec3d bc = c - b;
    const double longest = std::max({dot(ab, ab), dot(ac, ac), dot(bc, bc)});
    // Both sides scale with length squared, so the mesh's size does not matter. The <= also
    // catches a face whose corners all coincide, where both sides are 0. Such faces are counted,
    // not removed.
    if (computeLength(cross(ab, ac)) <= kZeroAreaFraction * longest) {
      ++report.zeroAreaFaceCount;
    }
  }
  // A negative sum means the faces wind inward. Turning all of them keeps their agreement, and
  // reorientedFaceCount does not include these turns.
  if (volume < 0.0) {
    for (int f = 0; f < faceCount; ++f) reverseFace(mesh, f);
    report.turnedInsideOut = true;
  }
  return true;
}
