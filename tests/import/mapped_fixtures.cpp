/*
 * Builds the shapes that the import tests sample, by two routes. In the first, a subdivided
 * icosahedron supplies unit directions, a radius function pushes them out into a star-shaped body,
 * and the untouched directions serve as its spherical map. In the second, the drawn dumbbell and
 * hand get computed maps and go through prepareShapes together. Positions, normals and sphere
 * points share one vertex numbering, so a single triangle list indexes them all.
 */
#include "tests/import/mapped_fixtures.h"

#include <cmath>
#include <map>
#include <utility>

#include "core/vec3d_math.h"
#include "import/measure.h"
#include "import/prepare.h"
#include "mesh/sphere_map.h"
#include "tests/mesh/test_shapes.h"

// Each split turns a face into four and adds one vertex per edge, giving 10 * 4^splits + 2
// vertices: 12 for 0 splits, 2,562 for 4. Existing vertices keep their indices, since new ones are
// appended.
TriangleMesh makeUnitIcosphere(int splits) {
  const double g = (1.0 + std::sqrt(5.0)) / 2.0;
  TriangleMesh mesh;
  const Vec3d tips[12] = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                          {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
  for (const Vec3d& tip : tips) mesh.positions.push_back(normalizeVector(tip));
  mesh.triangles = {0, 11, 5,  0, 5, 1,  0, 1, 7,  0, 7, 10, 0, 10, 11, 1, 5, 9,  5, 11, 4,
                    11, 10, 2, 10, 7, 6, 7, 1, 8,  3, 9, 4,  3, 4, 2,   3, 2, 6, 3, 6, 8,
                    3, 8, 9,  4, 9, 5,  2, 4, 11, 6, 2, 10, 8, 6, 7,   9, 8, 1};
  for (int split = 0; split < splits; ++split) {
    // Keyed by the edge's smaller index first, so the two faces that meet at an edge, walking it
    // in opposite directions, get the same midpoint and the mesh stays closed.
    std::map<std::pair<int, int>, int> midpoints;
    auto midpoint = [&](int a, int b) {
      const std::pair<int, int> key = {std::min(a, b), std::max(a, b)};
      const auto found = midpoints.find(key);
      if (found != midpoints.end()) return found->second;
      const int index = static_cast<int>(mesh.positions.size());
      mesh.positions.push_back(
          normalizeVector(mesh.positions[key.first] + mesh.positions[key.second]));
      midpoints[key] = index;
      return index;
    };
    IntArray triangles;
    for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
      const int a = mesh.triangles[t], b = mesh.triangles[t + 1], c = mesh.triangles[t + 2];
      const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
      // Three corner triangles and the middle one, each wound like its parent.
      triangles.insert(triangles.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    mesh.triangles = triangles;
  }
  return mesh;
}

TriangleMesh makeStarMesh(int splits, const RadiusFunction& radius, Vec3dArray& spherePoints) {
  TriangleMesh mesh = makeUnitIcosphere(splits);
  // Copied before the scaling below, while the positions are still unit directions.
  spherePoints = mesh.positions;
  for (Vec3d& p : mesh.positions) p = p * radius(p);
  return mesh;
}

Vec3dArray computeAreaNormals(const TriangleMesh& mesh) {
  Vec3dArray normals(mesh.positions.size());
  for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
    const Vec3d a = mesh.positions[mesh.triangles[t]], b = mesh.positions[mesh.triangles[t + 1]],
                c = mesh.positions[mesh.triangles[t + 2]];
    // Left unnormalized: its length is twice the triangle's area, which is what weights the sum.
    const Vec3d n = cross(b - a, c - a);
    for (int k = 0; k < 3; ++k) {
      normals[mesh.triangles[t + k]] = normals[mesh.triangles[t + k]] + n;
    }
  }
  for (Vec3d& n : normals) n = normalizeVector(n);
  return normals;
}

MappedShape makeMappedShape(const TriangleMesh& mesh, const Vec3dArray& spherePoints) {
  MappedShape shape;
  shape.mesh = mesh;
  shape.normals = computeAreaNormals(mesh);
  shape.locator = makeSphereLocator(spherePoints, mesh.triangles);
  return shape;
}

// Expects a unit `d`. The first term is an ellipsoid with semi-axes of about 0.5, 0.335 and 0.224;
// the bump adds 0.25 at its peak and fades to 0.25 * exp(-8) at right angles to it.
double computeEggRadius(Vec3d d) {
  const double bump = std::exp(-8.0 * (1.0 - dot(d, normalizeVector({1, 1, 0.2}))));
  return 0.5 / std::sqrt(d.x * d.x / 1.0 + d.y * d.y / 0.45 + d.z * d.z / 0.2) + 0.25 * bump;
}

// The order must match `inputs` in prepareDumbbellAndHand.
const char* const kDumbbellAndHandNames[2] = {"dumbbell", "hand"};

bool prepareDumbbellAndHand(int shapeLevel, MappedShape shapes[2], std::string& error) {
  MeshWithMap inputs[2] = {{makeDumbbell(shapeLevel), {}}, {makeHand(shapeLevel), {}}};
  const std::string names[2] = {kDumbbellAndHandNames[0], kDumbbellAndHandNames[1]};
  for (int s = 0; s < 2; ++s) {
    SphereMapFigures figures;
    if (!computeSphereMap(names[s], inputs[s].mesh, inputs[s].spherePoints, figures, {}, error)) {
      return false;
    }
    // A map can succeed and still hold flipped faces, so they are checked apart from the return
    // value.
    if (figures.flippedFaceCount != 0) {
      error = names[s] + ": " + std::to_string(figures.flippedFaceCount) + " flipped faces";
      return false;
    }
  }
  CorrespondenceReport report;
  return prepareShapes(inputs, names, CorrespondenceOptions(), shapes, report, error);
}

// `grids` belong to this one shape, sampled through the same `sampling`, such as `scene.grids[s]`
// with `shapes[s]`.
int countMeshFolds(const SphereSampling& sampling, const std::vector<DoubleArray>& grids,
                   const MappedShape& shape) {
  return countFoldedSamples(sampling, grids, shape,
                            buildSurfaceTree(shape.mesh.positions, shape.mesh.triangles));
}
