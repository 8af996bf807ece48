#pragma once

#include <string>
#include <vector>

#include "export/morph_mesh.h"
#include "scene/scene.h"

// prelune-render's drawn two-patch scene (tests/tools/render), read with
// the viewer's reader, for the export tests.
struct MorphFixture {
  std::vector<Patch> patches;
  ControlMesh controlMesh;
};

// Writes the fixture into `dir` and reads it back. False with the
// reader's message when it cannot.
bool loadMorphFixture(const std::string& dir, MorphFixture& fixture, std::string& error);

// Every patch at display level `level`.
void selectFixtureLevel(MorphFixture& fixture, int level);

// The surface the viewer draws at t, per triangle corner: patch by patch,
// each patch's triangle list in order.
Vec3dArray computeViewerCorners(MorphFixture& fixture, double t,
                                InterpolationMode interpolationMode);

// `mesh` at t by its contract (base plus the targets of the intervals
// before t plus the share of t's interval), per triangle corner.
Vec3dArray computeMeshCorners(const MorphMesh& mesh, double t);

// Largest distance between corresponding entries; infinity when the
// counts differ.
double findLargestDistance(const Vec3dArray& a, const Vec3dArray& b);

// Diagonal of the box around `points`.
double computeBoxDiagonal(const Vec3dArray& points);
