/*
 * Lists the triangles of a patch at a chosen level by walking the full vertex grid with a stride,
 * so coarser levels reuse the same vertices.
 */
#include "patch/level.h"

#include <cstddef>


void selectLevel(Patch& patch, int level) {
  patch.triangles.clear();
  // A negative level spaces its vertices further apart than the patch is
  // wide: no triangle fits.
  if (level < 0) return;
  const int step = level >= patch.maxLevel ? 1 : 1 << (patch.maxLevel - level);
  const int n = 1 << patch.maxLevel;
  const int segments = n / step;
  // Exact size: maxLevel 2 at level 1 has step 2, 2 segments and 4 triangles.
  patch.triangles.reserve(static_cast<std::size_t>(segments) * segments * kCornersPerTriangle);

  for (int r = 0; r <= n - step; r += step) {
    const int len = n + 1 - r;
    const int a = patch.rowStart[static_cast<std::size_t>(r)];
    const int b = patch.rowStart[static_cast<std::size_t>(r + step)];
    for (int c = 0; c < len - step; c += step) {
      patch.triangles.push_back(a + c);
      patch.triangles.push_back(a + c + step);
      patch.triangles.push_back(b + c);
      // The last cell of each row has room for the upright triangle only.
      if (c < len - step - 1) {
        patch.triangles.push_back(b + c);
        patch.triangles.push_back(a + c + step);
        patch.triangles.push_back(b + c + step);
      }
    }
  }
}
