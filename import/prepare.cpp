#include "import/prepare.h"

#include <cstddef>
#include <thread>

#include "core/fold.h"
#include "core/vec3d_math.h"
#include "import/landmark_align.h"
#include "mesh/normalise.h"
#include "mesh/normals.h"

// Pull of the automatic turn when the landmarks leave part of a turn open,
// relative to the landmarks' own weight.
constexpr double kSeedShare = 0.05;

static Vec3dArray gatherPoints(const Vec3dArray& points, const IntArray& vertices) {
  Vec3dArray gathered;
  for (int v : vertices) gathered.push_back(points[static_cast<size_t>(v)]);
  return gathered;
}

static Vec3dArray rotateCopy(const Rotation& rotation, Vec3dArray points) {
  rotatePoints(rotation, points);
  return points;
}

// Weight of the seed in fitLandmarkRotation: none when the pairs settle
// the turn, else a share of theirs.
static double computeSeedWeight(const Vec3dArray& fixed, const Vec3dArray& moving) {
  if (landmarksSettleRotation(fixed, moving)) return 0.0;
  double weight = 0.0;
  for (size_t i = 0; i < fixed.size(); ++i) {
    weight += computeLength(fixed[i]) * computeLength(moving[i]);
  }
  return kSeedShare * (weight > 0.0 ? weight : 1.0);
}

bool prepareShapes(const MeshWithMap inputs[2], const std::string names[2],
                   const CorrespondenceOptions& options, MappedShape shapes[2],
                   CorrespondenceReport& report, std::string& error) {
  const bool withLandmarks = !options.landmarkVertices[0].empty();
  TriangleMesh normalised[2];
  for (int s = 0; s < 2; ++s) {
    MeshTransform transform;
    if (!computeNormalisingTransform(names[s], inputs[s].mesh, transform, error)) return false;
    normalised[s] = inputs[s].mesh;
    applyTransform(transform, normalised[s]);
    rotatePoints(makeUpTurn(options.up[s]), normalised[s].positions);
  }
  rotatePoints(makeRotationFromDegrees(options.rotateADegrees), normalised[0].positions);
  report.alignment = options.keepUpright ? computeUprightAlignment(normalised[0], normalised[1])
                                         : computeAxisAlignment(normalised[0], normalised[1]);
  if (withLandmarks) {
    const Vec3dArray fixed = gatherPoints(normalised[0].positions, options.landmarkVertices[0]);
    const Vec3dArray moving = gatherPoints(normalised[1].positions, options.landmarkVertices[1]);
    report.landmarkAlignment = true;
    report.alignment = fitLandmarkRotation(fixed, moving, report.alignment,
                                           computeSeedWeight(fixed, moving));
  }
  const Rotation turnB =
      chainRotations(report.alignment, makeRotationFromDegrees(options.rotateBDegrees));
  rotatePoints(turnB, normalised[1].positions);

  // B as given, refined along with its map where the warp needs it.
  TriangleMesh keptB = inputs[1].mesh;
  Vec3dArray maps[2];
  // The two maps are centred and turned side by side: each reads and
  // writes only its own shape's entries.
  auto centreAndTurn = [&](int s) {
    maps[s] = inputs[s].spherePoints;
    report.centring[s] = centreSphereMap(normalised[s], maps[s]);
    report.mapRotation[s] = computeMapRotation(normalised[s], maps[s]);
  };
  std::thread second(centreAndTurn, 1);
  centreAndTurn(0);
  second.join();
  if (withLandmarks) {
    const Vec3dArray directions =
        rotateCopy(report.mapRotation[0], gatherPoints(maps[0], options.landmarkVertices[0]));
    const Vec3dArray onB = gatherPoints(maps[1], options.landmarkVertices[1]);
    report.mapRotation[1] = fitLandmarkRotation(directions, onB, report.mapRotation[1],
                                                computeSeedWeight(directions, onB));
    report.refinedVertexCount = refineLongMapEdges(normalised[1], keptB.positions, maps[1],
                                                   kLongestWarpEdge);
    Vec3dArray targets = rotateCopy(invertRotation(report.mapRotation[1]), directions);
    for (Vec3d& t : targets) t = normalizeVector(t);
    if (!warpSphereMap(normalised[1], keptB.positions, options.landmarkVertices[1], targets,
                       maps[1], report.warp)) {
      const size_t failed = static_cast<size_t>(report.warp.failedLandmark);
      error = "landmarks: " + names[1] + ": landmark \"" +
              (failed < options.landmarkNames.size() ? options.landmarkNames[failed]
                                                     : std::to_string(failed + 1)) +
              "\": cannot be carried onto its partner without folding the map";
      return false;
    }
    keptB.triangles = normalised[1].triangles;
    report.landmarkDirections = directions;
    const Vec3dArray reached =
        rotateCopy(report.mapRotation[1], gatherPoints(maps[1], options.landmarkVertices[1]));
    report.sphereResiduals.clear();
    for (size_t i = 0; i < directions.size(); ++i) {
      report.sphereResiduals.push_back(computeLength(directions[i] - reached[i]));
    }
  }

  for (int s = 0; s < 2; ++s) {
    report.foldedFaceCount[s] = countFoldedFaces(maps[s], normalised[s].triangles);
    MappedShape& shape = shapes[s];
    shape.mesh = !options.keepCoordinates ? normalised[s] : s == 0 ? inputs[0].mesh : keptB;
    computeVertexNormals(shape.mesh, shape.normals);
    shape.locator = makeSphereLocator(maps[s], shape.mesh.triangles);
    shape.directionTurn = invertRotation(report.mapRotation[s]);
  }
  return true;
}
