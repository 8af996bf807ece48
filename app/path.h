#pragma once

#include "app/state.h"

// The points of one control vertex's route, unscaled: its position in
// every key in the Bezier mode, its first and last key positions in the
// linear mode. Empty when some key has no such vertex (fewer than vertex + 1
// control vertices) or the mesh has no keys.
void computePathPoints(const ControlMesh& mesh, int vertex, InterpolationMode interpolationMode,
                       Vec3dArray& points);

// Draws the route of one control vertex of appState.scene.controlMesh as a line
// strip of width 4 through the route's points times kDisplayScale, in the
// GL state current at the call; the points are gathered in
// appState.pathPoints. Draws nothing, and leaves the line width alone, for
// a vertex the mesh does not have.
void drawPath(int vertex);
