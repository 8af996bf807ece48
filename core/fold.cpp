/*
 * Applies isFolded to each full index triple; the bound t + 2 skips an incomplete last one and
 * handles an empty array.
 */
#include "core/fold.h"

#include <cstddef>

int countFoldedFaces(const Vec3dArray& points, const IntArray& triangles) {
  int folded = 0;
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    if (isFolded(points[static_cast<size_t>(triangles[t])],
                 points[static_cast<size_t>(triangles[t + 1])],
                 points[static_cast<size_t>(triangles[t + 2])])) {
      ++folded;
    }
  }
  return folded;
}
