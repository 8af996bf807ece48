/*
 * Checks computeTriangleArea against areas known in closed form, including reversed, moved and
 * degenerate triangles.
 */
#include "core/triangle_area.h"

#include <gtest/gtest.h>

TEST(ComputeTriangleArea, HalfTheParallelogramWhateverTheWinding) {
  struct Case {
    const char* name;
    Vec3d a, b, c;
    double area;
  };
  static const Case kCases[] = {
      {"3-4-5 right triangle", {0, 0, 0}, {3, 0, 0}, {0, 4, 0}, 6.0},
      {"the same wound the other way", {0, 0, 0}, {0, 4, 0}, {3, 0, 0}, 6.0},
      {"moved and standing up", {10, -2, 5}, {10, -2, 8}, {10, 2, 5}, 6.0},
      {"octant corners", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.8660254037844386},  // sqrt(3) / 2
      {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 0.0},
      {"one point three times", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // For the 3-4-5 triangle the edge vectors (3, 0, 0) and (0, 4, 0) have a cross product of
    // length 12, half of which is 6.
    EXPECT_NEAR(computeTriangleArea(c.a, c.b, c.c), c.area, 1e-15);
  }
}
