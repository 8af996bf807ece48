// Runs `prelune-scene import --landmarks` on drawn shapes whose landmarks
// are known: two four-legged bodies, and one body against a turned and
// remeshed copy of itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/scene.h"
#include "app/state.h"
#include "core/vec3d_math.h"
#include "import/correspondence.h"
#include "import/measure.h"
#include "mesh/obj_writer.h"
#include "tests/import/mapped_fixtures.h"
#include "tests/mesh/test_shapes.h"
#include "tests/support/run_program.h"
#include "tools/scene/check.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBodySplits = 4;        // 2562 vertices
constexpr int kTurnedSplits = 3;      // the remeshed copy: 642 vertices
constexpr double kSphereResidualGoal = 1e-9;
constexpr double kFileRounding = 1e-5; // model units; the OBJ writer's digits

// A bump of a star-shaped body: its tip direction, height and width.
struct Bump {
  const char* name;
  Vec3d direction;
  double height;
  double width; // in 1 - cos(angle)
};

// A four-legged body: an ellipsoid with radii `body` and bumps for four
// hooves, a nose and a tail, all as radius over direction.
struct Animal {
  Vec3d body;
  std::vector<Bump> bumps;
};

double computeAnimalRadius(const Animal& animal, Vec3d d) {
  const Vec3d b = animal.body;
  double r = 1.0 / std::sqrt(d.x * d.x / (b.x * b.x) + d.y * d.y / (b.y * b.y) + d.z * d.z / (b.z * b.z));
  for (const Bump& bump : animal.bumps) {
    r += bump.height * std::exp(-(1.0 - dot(d, normalizeVector(bump.direction))) / bump.width);
  }
  return r;
}

// A horse-like body, long along x, head at +x, hooves down (-y).
Animal makeHorse() {
  return {{1.0, 0.45, 0.35},
          {{"front left hoof", {0.55, -0.75, 0.35}, 0.4, 0.06},
           {"front right hoof", {0.55, -0.75, -0.35}, 0.4, 0.06},
           {"hind left hoof", {-0.55, -0.75, 0.35}, 0.4, 0.06},
           {"hind right hoof", {-0.55, -0.75, -0.35}, 0.4, 0.06},
           {"nose", {1.0, 0.45, 0.0}, 0.3, 0.06},
           {"tail", {-1.0, 0.3, 0.0}, 0.25, 0.04}}};
}

// A stockier, shorter-legged body with a low head and its legs further
// apart, standing as the horse does.
Animal makePig() {
  return {{0.8, 0.5, 0.45},
          {{"front left hoof", {0.5, -0.8, 0.45}, 0.25, 0.06},
           {"front right hoof", {0.5, -0.8, -0.45}, 0.25, 0.06},
           {"hind left hoof", {-0.5, -0.8, 0.45}, 0.25, 0.06},
           {"hind right hoof", {-0.5, -0.8, -0.45}, 0.25, 0.06},
           {"nose", {1.0, 0.1, 0.0}, 0.25, 0.06},
           {"tail", {-1.0, 0.4, 0.0}, 0.2, 0.04}}};
}

TriangleMesh makeAnimalMesh(const Animal& animal, int splits) {
  Vec3dArray directions;
  return makeStarMesh(splits, [&animal](Vec3d d) { return computeAnimalRadius(animal, d); },
                      directions);
}

// The vertex of `mesh` at the tip of the bump towards `direction`.
Vec3d findTip(const TriangleMesh& mesh, Vec3d direction) {
  const Vec3d d = normalizeVector(direction);
  Vec3d best = mesh.positions[0];
  for (const Vec3d& p : mesh.positions) {
    if (dot(normalizeVector(p), d) > dot(normalizeVector(best), d)) best = p;
  }
  return best;
}

std::string formatPoint(Vec3d p) {
  char text[128];
  std::snprintf(text, sizeof text, "%.17g %.17g %.17g", p.x, p.y, p.z);
  return text;
}

struct Landmark {
  std::string name;
  Vec3d points[2];
};

void writeLandmarkFile(const std::string& path, const std::vector<Landmark>& landmarks) {
  std::ofstream file(path);
  file << "# A then B, input coordinates\n\n";
  for (const Landmark& l : landmarks) {
    file << formatPoint(l.points[0]) << "   " << formatPoint(l.points[1]) << "  " << l.name
         << "\n";
  }
}

ProgramRun runScene(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {buildPath("prelune-scene")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, PRELUNE_SOURCE_DIR, {}, 600);
}

int countOccurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The residuals of the summary's landmark lines, by name.
struct SummaryLine {
  double sphere = -1.0;
  double scene[2] = {-1.0, -1.0};
};

bool parseLandmarkLine(const std::string& out, const std::string& name, SummaryLine& line) {
  std::smatch match;
  const std::regex pattern("\n    " + name +
                           ": [^;]*; sphere ([0-9.e+-]+); scene ([0-9.e+-]+), ([0-9.e+-]+)\n");
  if (!std::regex_search(out, match, pattern)) return false;
  line.sphere = std::stod(match[1]);
  line.scene[0] = std::stod(match[2]);
  line.scene[1] = std::stod(match[3]);
  return true;
}

// Whether some grid point of the scene sits on a at shape 0 and on b at
// shape 1, within `tolerance` (the mesh files keep fewer digits than the
// landmark file).
bool findGridPoint(const AppState& state, Vec3d a, Vec3d b, double tolerance) {
  for (const Patch& patch : state.scene.patches) {
    for (const PatchVertex& v : patch.vertices) {
      if (computeLength(v.shapePos[0] - a) <= tolerance && computeLength(v.shapePos[1] - b) <= tolerance) {
        return true;
      }
    }
  }
  return false;
}

class LandmarkImport : public testing::Test {
 protected:
  static void SetUpTestSuite() { root_ = new std::string(makeTempDir("prelune-landmarks")); }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
  }
  static std::string path(const std::string& name) { return *root_ + "/" + name; }

  // Imports A and B with `landmarks` (written to a file) and checks what
  // every landmark import must give: exit 0, every pair on one sphere
  // point within the goal, each a grid point sitting exactly on both of
  // its landmarks, maps without folds. `state` gets the scene; `summaryOut`,
  // where given, the import's standard output.
  static void importAndCheck(const std::string& name, const std::string& meshA,
                             const std::string& meshB, const std::vector<Landmark>& landmarks,
                             const std::vector<std::string>& options, AppState& state,
                             std::string* summaryOut = nullptr) {
    const std::string file = path(name + ".txt");
    writeLandmarkFile(file, landmarks);
    const std::string dir = path(name);
    std::vector<std::string> arguments = {"import", meshA, meshB, dir, "--landmarks", file};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProgramRun run = runScene(arguments);
    if (summaryOut != nullptr) *summaryOut = run.out;
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Both inputs' maps, as read and as finally used, are fold-free.
    EXPECT_EQ(countOccurrences(run.out, "map: 0 flipped faces, 0 after centring"), 2) << run.out;
    EXPECT_NE(run.out.find("landmarks: " + std::to_string(landmarks.size()) + " pairs"),
              std::string::npos)
        << run.out;
    std::string error;
    ASSERT_TRUE(loadSceneFile((dir + "/veti.prl").c_str(), state, error)) << error;
    SceneSummary summary;
    ASSERT_TRUE(checkScene((dir + "/veti.prl").c_str(), summary, error)) << error;
    EXPECT_TRUE(summary.edges.watertight);
    EXPECT_EQ(summary.cornerMismatchCount, 0);
    for (const Landmark& l : landmarks) {
      SCOPED_TRACE(l.name);
      SummaryLine line;
      ASSERT_TRUE(parseLandmarkLine(run.out, l.name, line)) << run.out;
      EXPECT_LE(line.sphere, kSphereResidualGoal);
      EXPECT_EQ(line.scene[0], 0.0);
      EXPECT_EQ(line.scene[1], 0.0);
      if (std::find(options.begin(), options.end(), "--keep-coordinates") != options.end()) {
        // The landmarks are vertices of their meshes: the grid point holds them.
        EXPECT_TRUE(findGridPoint(state, l.points[0], l.points[1], kFileRounding));
      }
    }
  }

  static std::string* root_;
};

std::string* LandmarkImport::root_ = nullptr;

std::vector<Landmark> makeAnimalLandmarks(const TriangleMesh& horse, const TriangleMesh& pig) {
  const Animal a = makeHorse(), b = makePig();
  std::vector<Landmark> landmarks;
  for (size_t i = 0; i < a.bumps.size(); ++i) {
    landmarks.push_back({a.bumps[i].name,
                         {findTip(horse, a.bumps[i].direction), findTip(pig, b.bumps[i].direction)}});
  }
  return landmarks;
}

TEST_F(LandmarkImport, FourLeggedBodiesMeetAtHoovesNoseAndTail) {
  const TriangleMesh horse = makeAnimalMesh(makeHorse(), kBodySplits);
  const TriangleMesh pig = makeAnimalMesh(makePig(), kBodySplits);
  std::string error;
  ASSERT_TRUE(writeMeshObj(path("horse.obj"), horse, "", error)) << error;
  ASSERT_TRUE(writeMeshObj(path("pig.obj"), pig, "", error)) << error;
  const std::vector<Landmark> landmarks = makeAnimalLandmarks(horse, pig);
  AppState state;
  importAndCheck("animals", path("horse.obj"), path("pig.obj"), landmarks, {"--keep-coordinates"},
                 state);
}

// Left hooves of the horse sent to the pig's right ones and back: B's map
// must be twisted half a turn between the legs, and still come out exact
// and fold-free.
TEST_F(LandmarkImport, LandmarksSwappedLeftForRightTwistTheMap) {
  const TriangleMesh horse = makeAnimalMesh(makeHorse(), kBodySplits);
  const TriangleMesh pig = makeAnimalMesh(makePig(), kBodySplits);
  std::string error;
  ASSERT_TRUE(writeMeshObj(path("horse-twist.obj"), horse, "", error)) << error;
  ASSERT_TRUE(writeMeshObj(path("pig-twist.obj"), pig, "", error)) << error;
  std::vector<Landmark> landmarks = makeAnimalLandmarks(horse, pig);
  std::swap(landmarks[0].points[1], landmarks[1].points[1]);
  std::swap(landmarks[2].points[1], landmarks[3].points[1]);
  AppState state;
  importAndCheck("twist", path("horse-twist.obj"), path("pig-twist.obj"), landmarks,
                 {"--keep-coordinates"}, state);
}

// The vertex of `mesh` farthest along direction d.
Vec3d findExtremePoint(const TriangleMesh& mesh, Vec3d d) {
  Vec3d best = mesh.positions[0];
  for (const Vec3d& p : mesh.positions) {
    if (dot(p, d) > dot(best, d)) best = p;
  }
  return best;
}

// `count` directions spread over the sphere (a Fibonacci spiral).
std::vector<Vec3d> makeSpreadDirections(int count) {
  std::vector<Vec3d> directions;
  const double golden = kPi * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < count; ++i) {
    const double y = 1.0 - (2.0 * i + 1.0) / count;
    const double r = std::sqrt(1.0 - y * y);
    directions.push_back({r * std::cos(golden * i), y, r * std::sin(golden * i)});
  }
  return directions;
}

constexpr int kDrawnShapeLevel = 4; // 2562 vertices
constexpr size_t kExtremeCount = 16;
constexpr int kCandidateDirections = 64;

// Two shapes with nothing in common, a dumbbell and a hand, paired at
// their extreme points along spread directions (the first sixteen that
// give distinct points on both): the points lie
// far apart on the two maps (ends of the dumbbell's neck against finger
// tips), so the maps must be squeezed in some places and widened in
// others: too far for either map alone (each folds more faces with every
// round of splits), and too far for the dumbbell's map halfway, so the
// maps must meet nearer the dumbbell's landmarks.
TEST_F(LandmarkImport, DumbbellAgainstHandMeetsAtSixteenExtremePoints) {
  const TriangleMesh dumbbell = makeDumbbell(kDrawnShapeLevel);
  const TriangleMesh hand = makeHand(kDrawnShapeLevel);
  std::string error;
  ASSERT_TRUE(writeMeshObj(path("dumbbell.obj"), dumbbell, "", error)) << error;
  ASSERT_TRUE(writeMeshObj(path("hand.obj"), hand, "", error)) << error;
  std::vector<Landmark> landmarks;
  for (const Vec3d& d : makeSpreadDirections(kCandidateDirections)) {
    if (landmarks.size() == kExtremeCount) break;
    const Landmark l{"extreme " + std::to_string(landmarks.size()),
                     {findExtremePoint(dumbbell, d), findExtremePoint(hand, d)}};
    bool repeated = false;
    for (const Landmark& other : landmarks) {
      repeated = repeated || computeLength(other.points[0] - l.points[0]) == 0.0 ||
                 computeLength(other.points[1] - l.points[1]) == 0.0;
    }
    if (!repeated) landmarks.push_back(l);
  }
  ASSERT_EQ(landmarks.size(), kExtremeCount);
  AppState state;
  std::string out;
  importAndCheck("dumbbell-hand", path("dumbbell.obj"), path("hand.obj"), landmarks,
                 {"--keep-coordinates"}, state, &out);
  // The maps met nearer the dumbbell's landmarks than halfway.
  std::smatch share;
  ASSERT_TRUE(std::regex_search(out, share, std::regex("meeting at ([0-9.]+) of the way"))) << out;
  EXPECT_GT(std::stod(share[1].str()), 0.5) << out;
  EXPECT_LT(std::stod(share[1].str()), 1.0) << out;
}

// Coarser than the default drawn quadruped, so that the test stays short.
constexpr double kQuadrupedTestCell = 0.035;

// The thin-legged quadruped against itself with its hooves swapped left
// for right, nose and tail kept: B's map must turn each pair of thin
// legs about each other. The warp folds hundreds of faces of the legs'
// thin strips of the map on its first pass; splitting them across their
// longest sides (never across a short side, which made ever thinner
// slivers) must bring them back without running out of rounds.
TEST_F(LandmarkImport, QuadrupedAgainstItselfWithHoovesSwapped) {
  const TriangleMesh body = makeQuadruped(kQuadrupedTestCell);
  std::string error;
  ASSERT_TRUE(writeMeshObj(path("quadruped.obj"), body, "", error)) << error;
  // Hooves: the lowest vertex of each quarter (front/hind by x, left/right
  // by z); nose and tail: the extremes along x.
  Vec3d hooves[4];
  bool found[4] = {false, false, false, false};
  double xMid = 0.0, zMid = 0.0;
  for (const Vec3d& p : body.positions) {
    xMid += p.x / static_cast<double>(body.positions.size());
    zMid += p.z / static_cast<double>(body.positions.size());
  }
  for (const Vec3d& p : body.positions) {
    const int quarter = (p.x > xMid ? 0 : 2) + (p.z > zMid ? 0 : 1);
    if (!found[quarter] || p.y < hooves[quarter].y) {
      hooves[quarter] = p;
      found[quarter] = true;
    }
  }
  const char* names[4] = {"front left hoof", "front right hoof", "hind left hoof", "hind right hoof"};
  const int partner[4] = {1, 0, 3, 2};
  std::vector<Landmark> landmarks;
  for (int i = 0; i < 4; ++i) landmarks.push_back({names[i], {hooves[i], hooves[partner[i]]}});
  const Vec3d nose = findExtremePoint(body, {1.0, 0.0, 0.0});
  const Vec3d tail = findExtremePoint(body, {-1.0, 0.0, 0.0});
  landmarks.push_back({"nose", {nose, nose}});
  landmarks.push_back({"tail", {tail, tail}});
  AppState state;
  importAndCheck("quadruped-swapped", path("quadruped.obj"), path("quadruped.obj"), landmarks,
                 {"--keep-coordinates"}, state);
}

TEST_F(LandmarkImport, BadLandmarksEndWithOneLineAndNoFolder) {
  const TriangleMesh horse = makeAnimalMesh(makeHorse(), kTurnedSplits);
  std::string error;
  ASSERT_TRUE(writeMeshObj(path("small-horse.obj"), horse, "", error)) << error;
  const Vec3d tip = findTip(horse, {1.0, 0.45, 0.0});
  const Vec3d far = (tip * 1.5);
  std::ofstream(path("short.txt")) << "# pairs\n" << formatPoint(tip) << " 1 2\n";
  std::ofstream(path("far.txt")) << formatPoint(tip) << " " << formatPoint(far) << " nose\n";
  std::ofstream(path("twice.txt")) << formatPoint(tip) << " " << formatPoint(tip) << " nose\n"
                                   << formatPoint(tip) << " " << formatPoint(tip) << " chin\n";
  std::ofstream(path("a.pp")) << "<PickedPoints><point x='0' y='0' z='0' name='nose'/></PickedPoints>";
  std::ofstream(path("b.pp")) << "<PickedPoints><point x='0' y='0' z='0' name='tail'/></PickedPoints>";
  const std::string mesh = path("small-horse.obj");
  static const struct {
    const char* name;
    const char* file;
    std::string message;
  } kCases[] = {
      {"malformed line", "short.txt",
       "landmarks: " + path("short.txt") +
           ": line 2: expected 6 coordinates \"xA yA zA xB yB zB [name]\", found 5"},
      {"missing file", "none.txt",
       "landmarks: " + path("none.txt") + ": cannot be read (No such file or directory)"},
      {"B's point far from B", "far.txt",
       "landmarks: " + mesh + ": landmark \"nose\": lies 19.2% of the bounding-box diagonal from the mesh (at most 2%)"},
      {"two landmarks on one point", "twice.txt",
       "landmarks: " + mesh + ": landmark \"chin\": lies on the mesh within 0.0001% of the "
       "bounding-box diagonal of landmark \"nose\""},
      {"names that do not pair", "a.pp,b.pp",
       "landmarks: " + path("a.pp") + ": point \"nose\" has no partner in " + path("b.pp")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = path("refused");
    const std::string file = std::string(c.file) == "a.pp,b.pp"
                                 ? path("a.pp") + "," + path("b.pp")
                                 : path(c.file);
    const ProgramRun run = runScene({"import", mesh, mesh, dir, "--landmarks", file});
    EXPECT_EQ(run.exitCode, 1);
    const size_t lineStart = run.err.rfind('\n', run.err.size() - 2);
    const std::string last = run.err.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    EXPECT_EQ(last.rfind(c.message, 0), 0u) << run.err;
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << last;
    EXPECT_FALSE(fs::exists(dir));
  }
}

// The egg against a copy of itself turned by kTurn and meshed more coarsely,
// with points of the egg as landmarks: the morph must be the turn.
constexpr Vec3d kTurnDegrees = {30.0, -50.0, 70.0};
// Of the diagonal: the two maps' own disagreement and the bending of B's
// map between landmarks by the warp (measured: under 3% with 3 and 4
// pairs, 3.8% with 32 pairs of this egg).
constexpr double kRigidTolerance = 0.05;

TEST_F(LandmarkImport, ASelfTurnedAndRemeshedMorphsByTheTurn) {
  Vec3dArray directions;
  const TriangleMesh egg = makeStarMesh(kBodySplits, computeEggRadius, directions);
  const Rotation turn = makeRotationFromDegrees(kTurnDegrees);
  TriangleMesh turned = makeStarMesh(kTurnedSplits, computeEggRadius, directions);
  rotatePoints(turn, turned.positions);
  std::string error;
  ASSERT_TRUE(writeMeshObj(path("egg.obj"), egg, "", error)) << error;
  ASSERT_TRUE(writeMeshObj(path("egg-turned.obj"), turned, "", error)) << error;
  const double diagonal = computeBoxDiagonal(egg.positions);
  for (int count : {1, 3, 4, 32}) {
    SCOPED_TRACE(std::to_string(count) + " pairs");
    std::vector<Landmark> landmarks;
    const int stride = countVertices(egg) / count;
    for (int i = 0; i < count; ++i) {
      // Spread vertices of the fine egg, and the vertices of the coarse
      // copy nearest to the same points turned.
      const Vec3d p = egg.positions[static_cast<size_t>(i * stride + stride / 2)];
      const Vec3d q = rotateVector(turn, p);
      Vec3d nearest = turned.positions[0];
      for (const Vec3d& v : turned.positions) {
        if (computeLength(v - q) < computeLength(nearest - q)) {
          nearest = v;
        }
      }
      landmarks.push_back({"point " + std::to_string(i), {p, nearest}});
    }
    AppState state;
    importAndCheck("egg " + std::to_string(count), path("egg.obj"), path("egg-turned.obj"),
                   landmarks, {"--keep-coordinates"}, state);
    if (count < 3) continue; // one pair leaves the turn about it to the principal axes
    double worst = 0.0;
    for (const Patch& patch : state.scene.patches) {
      for (const PatchVertex& v : patch.vertices) {
        worst = std::max(worst, computeLength(v.shapePos[1] - rotateVector(turn, v.shapePos[0])));
      }
    }
    EXPECT_LE(worst, kRigidTolerance * diagonal);
    RecordProperty("worst_offset_" + std::to_string(count), std::to_string(worst / diagonal));
  }
}

} // namespace
