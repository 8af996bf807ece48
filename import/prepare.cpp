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
// Meeting points tried on the landmarks' ways from B's map to A's: halfway,
// then each time halving the shares both maps might still reach.
constexpr int kMeetingAttempts = 4;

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

  // With landmarks, the inputs as given, refined along with their maps
  // where the warps need it; without, the inputs themselves serve.
  TriangleMesh kept[2];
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
    const Vec3dArray onA = gatherPoints(maps[0], options.landmarkVertices[0]);
    const Vec3dArray directions = rotateCopy(report.mapRotation[0], onA);
    const Vec3dArray onB = gatherPoints(maps[1], options.landmarkVertices[1]);
    report.mapRotation[1] = fitLandmarkRotation(directions, onB, report.mapRotation[1],
                                                computeSeedWeight(directions, onB));
    // The two maps meet on the way from each landmark of B to its partner
    // of A, first halfway, so that each map is bent about half as far as
    // one warp onto the other would bend it; when one map cannot be bent
    // that far, the meeting points move towards it, halving the interval
    // of shares both might reach.
    const Vec3dArray fromB = rotateCopy(report.mapRotation[1], onB);
    for (int s = 0; s < 2; ++s) {
      kept[s] = inputs[s].mesh;
      report.refinedVertexCount[s] = refineLongMapEdges(normalised[s], kept[s].positions, maps[s],
                                                        kLongestWarpEdge);
    }
    // The meshes and maps before the warps, for another attempt.
    const TriangleMesh unwarped[2] = {normalised[0], normalised[1]};
    const Vec3dArray unwarpedKept[2] = {kept[0].positions, kept[1].positions};
    const Vec3dArray unwarpedMaps[2] = {maps[0], maps[1]};
    double low = 0.0, high = 1.0;
    bool warped[2] = {false, false};
    for (int attempt = 0; attempt < kMeetingAttempts; ++attempt) {
      if (attempt > 0) {
        for (int s = 0; s < 2; ++s) {
          normalised[s] = unwarped[s];
          kept[s].positions = unwarpedKept[s];
          maps[s] = unwarpedMaps[s];
        }
      }
      report.meetingShare = 0.5 * (low + high);
      Vec3dArray meeting;
      for (size_t i = 0; i < directions.size(); ++i) {
        meeting.push_back(computeLandmarkWayPoint(fromB[i], directions[i], report.meetingShare));
      }
      // Each warp reads and writes only its own shape's entries.
      auto warp = [&](int s) {
        Vec3dArray targets = rotateCopy(invertRotation(report.mapRotation[s]), meeting);
        for (Vec3d& t : targets) t = normalizeVector(t);
        warped[s] = warpSphereMap(normalised[s], kept[s].positions, options.landmarkVertices[s],
                                  targets, maps[s], report.warp[s]);
      };
      std::thread warpB(warp, 1);
      warp(0);
      warpB.join();
      // Done, or neither map bends even this far.
      if (warped[0] == warped[1]) break;
      // B bends less far when A did bend, further when A did not.
      (warped[0] ? high : low) = report.meetingShare;
    }
    for (int s = 0; s < 2; ++s) {
      if (warped[s]) continue;
      const size_t failed = static_cast<size_t>(report.warp[s].failedLandmark);
      error = "landmarks: " + names[s] + ": landmark \"" +
              (failed < options.landmarkNames.size() ? options.landmarkNames[failed]
                                                     : std::to_string(failed + 1)) +
              "\": cannot be carried onto its partner without folding the map";
      return false;
    }
    for (int s = 0; s < 2; ++s) kept[s].triangles = normalised[s].triangles;
    const Vec3dArray reached[2] = {
        rotateCopy(report.mapRotation[0], gatherPoints(maps[0], options.landmarkVertices[0])),
        rotateCopy(report.mapRotation[1], gatherPoints(maps[1], options.landmarkVertices[1]))};
    report.landmarkDirections = reached[0];
    report.sphereResiduals.clear();
    for (size_t i = 0; i < directions.size(); ++i) {
      report.sphereResiduals.push_back(computeLength(reached[0][i] - reached[1][i]));
    }
  }

  for (int s = 0; s < 2; ++s) {
    report.foldedFaceCount[s] = countFoldedFaces(maps[s], normalised[s].triangles);
    MappedShape& shape = shapes[s];
    shape.mesh = !options.keepCoordinates ? normalised[s]
                 : withLandmarks              ? kept[s]
                                              : inputs[s].mesh;
    computeVertexNormals(shape.mesh, shape.normals);
    shape.locator = makeSphereLocator(maps[s], shape.mesh.triangles);
    shape.directionTurn = invertRotation(report.mapRotation[s]);
  }
  return true;
}
