#include "import/prepare.h"

#include "mesh/normalise.h"
#include "mesh/normals.h"

bool prepareShapes(const MeshWithMap inputs[2], const std::string names[2],
                   const CorrespondenceOptions& options, MappedShape shapes[2],
                   CorrespondenceReport& report, std::string& error) {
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
  const Rotation turnB =
      chainRotations(report.alignment, makeRotationFromDegrees(options.rotateBDegrees));
  rotatePoints(turnB, normalised[1].positions);

  for (int s = 0; s < 2; ++s) {
    Vec3dArray map = inputs[s].spherePoints;
    report.centring[s] = centreSphereMap(normalised[s], map);
    report.mapRotation[s] = computeMapRotation(normalised[s], map);
    report.foldedFaceCount[s] = countFoldedFaces(map, normalised[s].triangles);

    MappedShape& shape = shapes[s];
    shape.mesh = options.keepCoordinates ? inputs[s].mesh : normalised[s];
    computeVertexNormals(shape.mesh, shape.normals);
    shape.locator = makeSphereLocator(map, shape.mesh.triangles);
    shape.directionTurn = invertRotation(report.mapRotation[s]);
  }
  return true;
}
