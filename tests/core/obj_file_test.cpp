/*
 * Writes a two-triangle mesh with writeObjFile and compares the resulting file byte for byte, then
 * provokes a failure to open and a failure to write and compares the reported reasons. The
 * successful cases work in a temporary folder that is removed at the end.
 */
#include "core/obj_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/run_program.h"

namespace {

// Binary mode keeps line endings as written. A file that cannot be opened reads as an empty
// string.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two triangles sharing the edge 1-2, sketched:
//   2---3
//   | \ |
//   0---1
const Vec3dArray kSquare = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {1.0, 1.0, 0.1}};
// The shared edge runs 1->2 in the first triangle and 2->1 in the second, so both wind the same
// way. Corners count from 0 here and from 1 in the file: 1, 3, 2 becomes "f 2 4 3".
const IntArray kSquareTriangles = {0, 1, 2, 1, 3, 2};

}  // namespace

TEST(WriteObjFile, WritesCommentsPositionsAndOneBasedFacesInOrder) {
  const std::string dir = makeTempDir("obj-file");
  static const struct {
    const char* name;
    std::string comment;
    std::string expected;
  } kCases[] = {
      {"no comment", "",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0.10000000000000001\nf 1 2 3\nf 2 4 3\n"},
      {"two comment lines", "first\nsecond",
       "# first\n# second\n"
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0.10000000000000001\nf 1 2 3\nf 2 4 3\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both cases write to the same path, so the second passes only if the earlier file is replaced
    // rather than appended to.
    const std::string path = dir + "/square.obj";
    std::string reason;
    ASSERT_TRUE(writeObjFile(path, kSquare, kSquareTriangles, c.comment, reason)) << reason;
    EXPECT_EQ(readText(path), c.expected);
  }
  std::filesystem::remove_all(dir);
}

TEST(WriteObjFile, FailuresSayWhichStepFailedAndWhy) {
  const std::string dir = makeTempDir("obj-file");
  static const struct {
    const char* name;
    std::string path;
    // The text after the colon is the C library's wording for the system error, here ENOENT and
    // ENOSPC.
    std::string reason;
  } kCases[] = {
      {"missing folder", dir + "/no/such/folder/out.obj",
       "cannot open for writing: No such file or directory"},
      // Opens, but every write fails once the data reaches the device.
      {"full device", "/dev/full", "cannot write: No space left on device"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_FALSE(writeObjFile(c.path, kSquare, kSquareTriangles, "", reason));
    EXPECT_EQ(reason, c.reason);
  }
  std::filesystem::remove_all(dir);
}
