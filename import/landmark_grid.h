#pragma once

#include <string>
#include <vector>

#include "core/vec3d.h"
#include "import/base_mesh.h"
#include "import/sphere_sampling.h"
#include "import/sampling.h"
#include "scene/scene.h"

// Landmarks made grid points of a sampled scene, so that the morph carries
// each one exactly from A's landmark to B's.

// Where each landmark went in the grid.
struct LandmarkGridPoint {
  int patch = 0;       // first patch holding the point
  int vertex = 0;      // its index in that patch's grid
  double shift = 0.0;  // angle from the grid point's sphere point to the landmark's, radians
};

// For each landmark i, the grid point of `sampling` whose sphere point
// lies nearest directions[i] takes the
// positions landmarkPositions[s][i] for shape s, in every patch that
// holds it (its bits are the same in each) and, at a base vertex, in the
// control positions too; so patch edges stay shared bit for bit. The
// sphere point moved onto directions[i] must leave every grid triangle
// around it positive on the sphere (none isFolded), and no two landmarks may
// take one grid point. Returns false with one line
// "landmarks: landmark "NAME": what" (raise the level) otherwise.
bool snapLandmarksToGrid(const SphereSampling& sampling, const Vec3dArray& directions,
                         const Vec3dArray landmarkPositions[2],
                         const std::vector<std::string>& names, SampledScene& sampled,
                         std::vector<LandmarkGridPoint>& gridPoints, std::string& error);

// Distance from each landmark's grid point, as the scene holds it, to
// landmarkPositions[s][i] in shape s: `residuals[s][i]`.
void measureLandmarkResiduals(const Scene& scene, const std::vector<LandmarkGridPoint>& gridPoints,
                              const Vec3dArray landmarkPositions[2], DoubleArray residuals[2]);
