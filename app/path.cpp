/*
 * Collects one control vertex's route through the key positions and draws it as straight segments.
 * Each drawPath call refills the shared appState.pathPoints, so the points last only until the
 * next call.
 */
#include "app/path.h"

#include "app/state.h"
#include "app/frame.h"
#include "patch/evaluate.h"
#include "render/gl.h"

namespace {

constexpr GLfloat kPathLineWidth = 4.0f;

}  // namespace

void computePathPoints(const ControlMesh& mesh, int vertex, InterpolationMode interpolationMode,
                       Vec3dArray& points) {
  points.clear();
  if (mesh.keyPositions.empty() || vertex < 0) return;
  // Checks each key before adding a point, so the result is a whole route or empty, never a
  // partial one.
  for (const Vec3dArray& key : mesh.keyPositions) {
    if (vertex >= static_cast<int>(key.size())) return;
  }
  if (interpolationMode == InterpolationMode::kBezier) {
    for (const Vec3dArray& key : mesh.keyPositions) points.push_back(key[vertex]);
  } else {
    // A mesh with a single key yields the same point twice.
    points.push_back(mesh.keyPositions.front()[vertex]);
    points.push_back(mesh.keyPositions.back()[vertex]);
  }
}

void drawPath(int vertex) {
  Vec3dArray& points = appState.pathPoints;
  computePathPoints(appState.scene.controlMesh, vertex, appState.interpolationMode, points);
  if (points.empty()) return;
  glLineWidth(kPathLineWidth);
  glBegin(GL_LINE_STRIP);
  for (const Vec3d& point : points) {
    glVertex3d(kDisplayScale * point.x, kDisplayScale * point.y, kDisplayScale * point.z);
  }
  glEnd();
}
