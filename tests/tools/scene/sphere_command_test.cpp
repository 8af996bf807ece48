// Runs `prelune-scene sphere` as a user would: mesh files written here,
// read back by the built program.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/vec3d_math.h"
#include "mesh/check.h"
#include "mesh/obj_writer.h"
#include "mesh/read.h"
#include "tests/mesh/test_shapes.h"
#include "tests/support/mesh_files.h"
#include "tests/support/run_program.h"

namespace {

// Puts the program path and the subcommand ahead of the arguments, so a test lists only what a
// user would type after "sphere".
ProgramRun runSphere(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {buildPath("prelune-scene"), "sphere"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, ".");
}

std::string writeObj(const std::string& path, const TriangleMesh& mesh) {
  std::string error;
  // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
  // function that returns a string.
  EXPECT_TRUE(writeMeshObj(path, mesh, "", error)) << error;
  return path;
}

} // namespace

TEST(SphereCommand, BadMeshesGiveTheirOneLineAndExitCodeOne) {
  const std::string dir = makeTempDir("sphere_command");
  struct Case {
    const char* file;
    TriangleMesh mesh;
    std::string expected;  // the whole of standard error after "mesh: PATH: "
  };
  // Each mesh breaks a different condition for a map to the sphere. The torus shows the
  // arithmetic: the Euler characteristic is 2 minus twice the handles, so one handle gives 0.
  const Case cases[] = {
      {"box.obj", makeOpenBox(), "not closed: 4 boundary edges"},
      {"two.stl", makeTwoTetrahedra(), std::string("has 2 ") + kPiecesText},
      {"torus.ply", makeTorus(8, 6),
       "has 1 handle (Euler characteristic 0; a sphere-like mesh has 2)"},
      {"cubes.stl", makeCubesSharingEdge(), "not manifold: 1 edge shared by more than two faces"},
      {"nan.obj", makeTetrahedronWithNan(),
       "1 vertex with a coordinate that is not a finite number (vertex 3: z = nan)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir + "/" + c.file;
    // The extension picks the file layout, so the cases also pass through several readers.
    ASSERT_TRUE(writeMeshFileByExtension(path, c.mesh));
    const std::string out = dir + "/out.obj";
    const ProgramRun run = runSphere({path, out});
    EXPECT_EQ(run.exitCode, 1);
    // Comparing the whole of standard error also proves that nothing else was printed.
    EXPECT_EQ(run.err, "mesh: " + path + ": " + c.expected + "\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(SphereCommand, WritesTheMapAndPrintsItsFigures) {
  const std::string dir = makeTempDir("sphere_command");
  const std::string input = dir + "/hand.stl";
  ASSERT_TRUE(writeAsciiStl(input, makeHand(3)));
  const std::string output = dir + "/hand-sphere.obj";
  const ProgramRun run = runSphere({input, output});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The counts fit a closed mesh without handles, where faces = 2 * vertices - 4: 2 * 642 - 4 =
  // 1280. The STL stores 3840 separate corners, so reaching 642 also shows that they were welded.
  EXPECT_NE(run.out.find("prelune-scene sphere: read " + input + ": 642 vertices, 1280 triangles"),
            std::string::npos) << run.out;
  EXPECT_NE(run.out.find("farthest vertex at radius 0.75"), std::string::npos) << run.out;
  // Only the fixed words around the spread and the times are matched, as the figures themselves
  // are not pinned down here.
  EXPECT_NE(run.out.find("sphere map: 0 flipped faces, area-ratio spread "), std::string::npos);
  EXPECT_NE(run.out.find("time: read, check and normalise "), std::string::npos);
  EXPECT_NE(run.out.find("wrote " + output), std::string::npos);

  // The OBJ holds unit points and the mesh's faces, every one positive.
  TriangleMesh map;
  MeshReadReport report;
  std::string error;
  ASSERT_TRUE(readMesh(output, map, report, error)) << error;
  // These are ASSERTs so that the loops below run over a mesh of the expected size.
  ASSERT_EQ(countVertices(map), 642);
  ASSERT_EQ(countTriangles(map), 1280);
  for (const Vec3d& p : map.positions) EXPECT_NEAR(computeLength(p), 1.0, 1e-6);
  int positive = 0;
  for (size_t f = 0; f < map.triangles.size(); f += 3) {
    const Vec3d& a = map.positions[map.triangles[f]];
    const Vec3d& b = map.positions[map.triangles[f + 1]];
    const Vec3d& c = map.positions[map.triangles[f + 2]];
    // The triple product is six times the signed volume of the tetrahedron from the origin to the
    // face. It is positive when the face points away from the centre, so a flipped face would not
    // be counted.
    positive += dot(a, cross(b, c)) > 0.0;
  }
  EXPECT_EQ(positive, 1280);
}

TEST(SphereCommand, ReportsRepairsAndKeepsCoordinatesWhenAsked) {
  const std::string dir = makeTempDir("sphere_command");
  TriangleMesh cube = makeCube();
  // Swapping two corners of every face reverses each winding alike. The cube stays closed and its
  // faces still agree with their neighbours; only inside and outside change places.
  for (size_t f = 0; f < cube.triangles.size(); f += 3) std::swap(cube.triangles[f + 1], cube.triangles[f + 2]);
  const std::string input = writeObj(dir + "/inside-out.obj", cube);
  const ProgramRun run = runSphere({input, dir + "/out.obj", "--keep-coordinates"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("the mesh was inside out; turned every face"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("kept the input coordinates"), std::string::npos) << run.out;
  // The final d matters: the time line of an ordinary run says "normalise " and would not match
  // this word.
  EXPECT_EQ(run.out.find("normalised"), std::string::npos);
}

TEST(SphereCommand, UsageMistakesGiveOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // Null marks the case that is no usage mistake: the arguments are in order but the file cannot
    // be opened, so the message has the "mesh:" prefix and no usage text.
    const char* reason;
  };
  const Case cases[] = {
      {"no output", {"mesh.obj"}, "sphere takes exactly 2 paths, found 1"},
      {"rle", {"mesh.obj", "out.obj", "--rle"}, "--rle applies to generate and import only"},
      {"unreadable", {"no-such-mesh.obj", "out.obj"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = runSphere(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    if (c.reason != nullptr) {
      // rfind with position 0 can match only at the start, so this tests a prefix. The usage text
      // after it is left open.
      EXPECT_EQ(run.err.rfind(std::string("prelune-scene: ") + c.reason + " (usage:", 0), 0u) << run.err;
    } else {
      EXPECT_EQ(run.err, "mesh: no-such-mesh.obj: cannot open: No such file or directory\n");
    }
  }
}

namespace {

// Binary mode keeps every byte as stored, which the binary layouts need. A file that cannot be
// opened gives an empty string.
std::string readBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before a program is started on it.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string replaceFirst(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // A text that is not found fails the test by name. Otherwise the case would go on with an
  // unbroken file and fail later for an unclear reason.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The binary STL triangle count, little-endian at byte 80.
std::string setStlCount(std::string bytes, std::uint32_t count) {
  // Lowest byte first: 81 becomes 51 00 00 00 in hexadecimal, and 0x80000000 becomes 00 00 00 80.
  // The caller must pass at least 84 bytes.
  for (int b = 0; b < 4; ++b) bytes[80 + b] = static_cast<char>(count >> (8 * b) & 0xff);
  return bytes;
}

// Like runSphere, but import takes two model files and the scene path to write.
ProgramRun runImport(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {buildPath("prelune-scene"), "import"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, ".");
}

}  // namespace

// Broken copies of one good closed mesh (42 vertices, 80 faces) in every
// layout, given to sphere and to import as a user would: each ends with
// exit code 1 and one line naming the file, and leaves no output behind.
TEST(SphereCommand, BrokenModelFilesGiveOneLineAndLeaveNoOutput) {
  const std::string dir = makeTempDir("sphere_command");
  const TriangleMesh good = makeIcosphere(1);
  TriangleMesh withNan = good;
  withNan.positions[5].z = std::numeric_limits<double>::quiet_NaN();
  TriangleMesh pastEnd = good;
  // The last corner of the last face is raised to the vertex count, which is one more than the
  // largest valid zero-based index.
  pastEnd.triangles.back() = countVertices(good);  // index 42 of 0..41
  const std::string bound = "more than the limit of " + std::to_string(kDefaultMaxVertexCount);
  struct Case {
    std::string name;
    MeshFileFormat format;
    std::string bytes;
    // Left empty where the wording is not pinned down: find("") succeeds at 0, so only the exit
    // code, the prefix and the single line are checked.
    std::string fragment;  // a part of the message that names the fault
  };
  std::vector<Case> cases;
  for (MeshFileFormat format : kMeshFileFormats) {
    const std::string layout = describeMeshFileFormat(format);
    const std::string scratch = dir + "/scratch." + selectMeshFileExtension(format);
    ASSERT_TRUE(writeMeshFile(scratch, good, format));
    // The bytes are taken at once, because the scratch file is written again for the NaN copy and
    // perhaps for the bad index.
    const std::string bytes = readBytes(scratch);
    ASSERT_TRUE(writeMeshFile(scratch, withNan, format));
    cases.push_back({layout + " NaN", format, readBytes(scratch), "not a finite number"});
    // For binary STL, 84 + 80 * 50 = 4084 bytes are cut to 2858, which ends inside the 56th
    // triangle.
    cases.push_back({layout + " truncated", format, bytes.substr(0, bytes.size() * 7 / 10), ""});
    const bool binary = format == MeshFileFormat::kBinaryPlyLittle || format == MeshFileFormat::kBinaryPlyBig;
    switch (format) {
      case MeshFileFormat::kObj:
        // A g line names a group in OBJ, so the file still parses but the first face is gone and
        // leaves a hole. The newline in the pattern keeps it to the start of a line.
        cases.push_back({layout + " face keyword changed", format, replaceFirst(bytes, "\nf ", "\ng "), "not closed"});
        cases.push_back({layout + " digit changed", format, replaceFirst(bytes, "v 0 0 1", "v 0 0 1.2.5"), "not a number"});
        break;
      case MeshFileFormat::kOff:
        // The counts are nothing, a negative number, one more than a signed 32-bit integer can
        // hold and the largest unsigned one. Each goes into the vertex count and the face count in
        // turn.
        for (const char* count : {"0", "-1", "2147483648", "4294967295"}) {
          cases.push_back({layout + " vertex count " + count, format,
                           replaceFirst(bytes, "42 80 0", std::string(count) + " 80 0"), ""});
          cases.push_back({layout + " face count " + count, format,
                           replaceFirst(bytes, "42 80 0", std::string("42 ") + count + " 0"), ""});
        }
        // The header promises one face more than the file holds. Faces are numbered from 0, so the
        // missing one is face 80.
        cases.push_back({layout + " digit changed", format, replaceFirst(bytes, "42 80 0", "42 81 0"),
                         "face 80 is cut off"});
        break;
      case MeshFileFormat::kAsciiPly:
      case MeshFileFormat::kBinaryPlyLittle:
      case MeshFileFormat::kBinaryPlyBig:
        for (const char* count : {"0", "-1", "2147483648", "4294967295"}) {
          cases.push_back({layout + " vertex count " + count, format,
                           replaceFirst(bytes, "element vertex 42", std::string("element vertex ") + count), ""});
          cases.push_back({layout + " face count " + count, format,
                           replaceFirst(bytes, "element face 80", std::string("element face ") + count), ""});
        }
        cases.push_back({layout + " digit changed", format, replaceFirst(bytes, "element face 80", "element face 81"),
                         "face 80 is cut off"});
        if (binary) {
          // The corner count of the first face, 3, made 255.
          std::string changed = bytes;
          // Skips the 11 bytes of "end_header\n" and 42 vertices of three 8-byte doubles, 1008
          // bytes, to reach the one-byte corner count of the first face.
          changed[bytes.find("end_header\n") + 11 + 42 * 3 * 8] = static_cast<char>(0xff);
          cases.push_back({layout + " byte changed", format, changed, ""});
        }
        break;
      case MeshFileFormat::kAsciiStl:
        cases.push_back({layout + " keyword changed", format, replaceFirst(bytes, "vertex", "vertez"), "unexpected"});
        break;
      case MeshFileFormat::kBinaryStl:
        // The corner data is untouched; only the count disagrees with it, from none at all to a
        // single triangle too many (81).
        for (std::uint32_t count : {0u, 0xffffffffu, 0x80000000u, 81u}) {
          cases.push_back({layout + " triangle count " + std::to_string(count), format, setStlCount(bytes, count), ""});
        }
        break;
    }
    // Layouts that store separate triangles have no vertex indices, so an index past the end
    // cannot be written in them.
    if (!storesSeparateTriangles(format)) {
      ASSERT_TRUE(writeMeshFile(scratch, pastEnd, format));
      // OBJ counts vertices from 1, so the same bad index appears as 43 in its message and as 42
      // in the others.
      const std::string range = format == MeshFileFormat::kObj ? "index 43 outside 1..42" : "index 42 outside 0..41";
      cases.push_back({layout + " index past the end", format, readBytes(scratch), range});
    }
  }
  // By now scratch.off holds the copy with the bad index. The message must still be about the
  // vertex count, so the header has to be judged before any face is read.
  cases.push_back({"bound", MeshFileFormat::kOff, replaceFirst(readBytes(dir + "/scratch.off"), "42 80 0", "2147483648 80 0"), bound});

  // A good second model for import, so that the message can only be about the first one.
  const std::string other = dir + "/good.obj";
  ASSERT_TRUE(writeMeshFile(other, good, MeshFileFormat::kObj));
  int caseNumber = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/broken" + std::to_string(caseNumber++) + "." + selectMeshFileExtension(c.format);
    writeBytes(path, c.bytes);
    const std::string out = dir + "/out.obj";
    const std::string scene = dir + "/scene";
    // import reports its stages on standard error before the message.
    const ProgramRun sphere = runSphere({path, out});
    // Not const, because the stage lines are cut from the front of its error text before the
    // checks that both commands share.
    ProgramRun import = runImport({path, other, scene});
    const std::string stagePrefix = "prelune-scene import: ";
    while (import.err.rfind(stagePrefix, 0) == 0) import.err.erase(0, import.err.find('\n') + 1);
    for (const ProgramRun& run : {sphere, import}) {
      EXPECT_EQ(run.exitCode, 1) << run.err;
      EXPECT_EQ(run.err.rfind("mesh: " + path + ": ", 0), 0u) << run.err;
      // The first newline must be the last character, which means exactly one complete line.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      EXPECT_NE(run.err.find(c.fragment), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(scene));
    // Collects whatever is in the directory besides the test's own inputs, so a temporary file
    // under any other name is caught too.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename();
      if (name.rfind("broken", 0) != 0 && name.rfind("scratch", 0) != 0 && name != "good.obj") left.push_back(name);
    }
    // The streamed operand is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

// The good copies map in every layout; STL's welding is counted.
TEST(SphereCommand, GoodModelFilesMapInEveryLayout) {
  const std::string dir = makeTempDir("sphere_command");
  const TriangleMesh good = makeIcosphere(1);
  for (MeshFileFormat format : kMeshFileFormats) {
    SCOPED_TRACE(describeMeshFileFormat(format));
    const std::string path = dir + "/good-" + describeMeshFileFormat(format) + "." + selectMeshFileExtension(format);
    ASSERT_TRUE(writeMeshFile(path, good, format));
    const std::string out = dir + "/map.obj";
    const ProgramRun run = runSphere({path, out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With separate triangles each of the 80 faces brings its own three corners: 240 read, 42
    // distinct, 198 welded. The indexed layouts share vertices already and have nothing to weld.
    const std::string read = storesSeparateTriangles(format)
                                 ? "42 vertices, 80 triangles (of 240 vertices as read: 198 welded, 0 split"
                                 : "42 vertices, 80 triangles (of 42 vertices as read: 0 welded, 0 split";
    EXPECT_NE(run.out.find(read), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(out));
    // Removed so that the existence check in the next round cannot be met by this round's map.
    std::filesystem::remove(out);
  }
}

// Two sheets of one surface touching at a point: STL's welding joins the
// two tips, the reader splits them again, and the map is made.
TEST(SphereCommand, CountsVerticesSplitAtPinchPoints) {
  const std::string dir = makeTempDir("sphere_command");
  const std::string path = dir + "/ring.stl";
  ASSERT_TRUE(writeMeshFile(path, makeRingTouchingItself(), MeshFileFormat::kBinaryStl));
  const ProgramRun run = runSphere({path, dir + "/ring-sphere.obj"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // 18 triangles bring 54 corners; welding removes 44 and leaves 10, and splitting the shared tip
  // adds one, giving 11. That fits a closed mesh without handles: 2 * 11 - 4 = 18.
  EXPECT_NE(run.out.find("11 vertices, 18 triangles (of 54 vertices as read: 44 welded, 1 split at pinch points, 0 unused"),
            std::string::npos) << run.out;
}

// A model above --max-vertices is refused from its header, naming its
// size and the bound, by both commands.
TEST(SphereCommand, MaxVerticesRefusesLargerModels) {
  const std::string dir = makeTempDir("sphere_command");
  const std::string path = dir + "/ball.ply";
  ASSERT_TRUE(writeMeshFile(path, makeIcosphere(1), MeshFileFormat::kBinaryPlyLittle));
  const std::string expected = "mesh: " + path + ": PLY: 42 vertices, more than the limit of 41\n";
  const ProgramRun sphere = runSphere({path, dir + "/out.obj", "--max-vertices", "41"});
  EXPECT_EQ(sphere.exitCode, 1);
  EXPECT_EQ(sphere.err, expected);
  const ProgramRun import = runImport({path, path, dir + "/scene", "--max-vertices", "41"});
  EXPECT_EQ(import.exitCode, 1);
  // A search and not a comparison, since import prints its stage lines on standard error before
  // the message.
  EXPECT_NE(import.err.find(expected), std::string::npos) << import.err;
  // The limit is inclusive: 42 vertices pass a limit of 42.
  EXPECT_EQ(runSphere({path, dir + "/out.obj", "--max-vertices", "42"}).exitCode, 0);
}
