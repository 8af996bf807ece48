#include "import/pose.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool sameVector(Vec3d a, Vec3d b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

double computeDeterminant(const Rotation& r) {
  const auto& m = r.m;
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

} // namespace

// Each axis with the unit vector it names and where a second axis of the
// file must end: drawn by hand from the turns the header states.
TEST(UpTurn, TakesTheNamedAxisOntoYWithAProperTurn) {
  struct Case {
    const char* text;
    Vec3d named;   // the file's axis that should point up
    Vec3d other;   // another of the file's axes
    Vec3d otherTo; // where it ends
  };
  static const Case kCases[] = {
      {"y", {0, 1, 0}, {0, 0, 1}, {0, 0, 1}},
      {"z", {0, 0, 1}, {0, -1, 0}, {0, 0, 1}},   // the front of a z-up file faces the camera
      {"-z", {0, 0, -1}, {0, 1, 0}, {0, 0, 1}},
      {"x", {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
      {"-x", {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}},
      {"-y", {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
      {"+z", {0, 0, 1}, {1, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    UpAxis axis = UpAxis::kPlusY;
    ASSERT_TRUE(parseUpAxis(c.text, axis));
    const Rotation turn = makeUpTurn(axis);
    EXPECT_TRUE(sameVector(rotateVector(turn, c.named), {0, 1, 0}));
    EXPECT_TRUE(sameVector(rotateVector(turn, c.other), c.otherTo));
    EXPECT_EQ(computeDeterminant(turn), 1.0);
  }
}

TEST(UpTurn, RefusesAnythingButTheSixAxes) {
  for (const char* text : {"", "w", "xy", "--z", "Z", "z ", "1"}) {
    SCOPED_TRACE(text);
    UpAxis axis = UpAxis::kMinusX;
    EXPECT_FALSE(parseUpAxis(text, axis));
    EXPECT_EQ(axis, UpAxis::kMinusX);
  }
}
