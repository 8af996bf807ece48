/*
 * Writes scene files as text, loads them with loadSceneFile and compares the resulting AppState
 * with the SceneData they came from. A scene becomes a list of tokens, the tokens are joined with
 * white space, and expectSceneLoaded checks the outcome field by field. The tokens run in a fixed
 * order: level, patch count, reserved number, all first grids, all second grids, vertex count, key
 * count, key times, key positions and patch corners. The tests for malformed files change single
 * tokens by index, so their index helpers depend on that order.
 */
#include "app/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patch/build.h"
#include "patch/level.h"
#include "render/atlas.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/run_program.h"

namespace {

// Gives each test a scratch folder of its own and a way to put files into it.
class ReadScene : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = makeTempDir("prelune-scene");
    ASSERT_FALSE(dir.empty());
  }

  // Returns the full path for loadSceneFile. It uses EXPECT_TRUE because gtest's ASSERT macros
  // work only in functions returning void. Writing the same name again replaces the file, as the
  // loops below do.
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    EXPECT_TRUE(writeTextFile(path, text));
    return path;
  }

  std::string dir;
};

std::string oneNumberPerLine(const std::vector<std::string>& tokens) {
  return joinTokens(tokens, {"\n"});
}

// The loaded state of one patch, compared field by field with what the
// grids and the loader's own calls give.
void expectPatchBuiltFrom(const AppState& state, int p, const SceneData& scene) {
  SCOPED_TRACE("patch " + std::to_string(p));
  const Patch& patch = state.scene.patches[p];
  // The reference patch is built straight from the grids in memory, so a difference points to the
  // reading or to what the loader does afterwards.
  const Patch expected = makePatch(scene.firstGrids[p], scene.secondGrids[p], scene.maxLevel);
  // The loop below indexes both vertex arrays, so a difference in size has to end the check here.
  ASSERT_EQ(patch.vertices.size(), expected.vertices.size());
  for (std::size_t i = 0; i < patch.vertices.size(); ++i) {
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(patch.vertices[i].shapePos[s].x, expected.vertices[i].shapePos[s].x);
      EXPECT_EQ(patch.vertices[i].shapePos[s].y, expected.vertices[i].shapePos[s].y);
      EXPECT_EQ(patch.vertices[i].shapePos[s].z, expected.vertices[i].shapePos[s].z);
    }
  }
  DoubleArray texCoords;
  // Tile coordinates depend on the atlas size, so they are worked out from the sizes in the loaded
  // state, not from constants.
  computeTileCoords(computeEdgeVertexCount(scene.maxLevel), p, texCoords, state.textureSize,
                    state.tileInterior);
  EXPECT_EQ(patch.texCoords, texCoords);
  // Triangles depend on the display level, which the loader may have lowered; the level is
  // therefore selected on a copy of the reference using the state's value.
  Patch leveled = expected;
  selectLevel(leveled, state.displayLevel);
  EXPECT_EQ(patch.triangles, leveled.triangles);
  // Loading leaves the weights unfilled.
  EXPECT_TRUE(patch.weights.empty());
}

// Compares the level, the control mesh and then each patch. The sizes are asserted before the
// loops that index by them, so a short array gives a failure and not a read past its end.
void expectSceneLoaded(const AppState& state, const SceneData& scene) {
  EXPECT_EQ(state.scene.maxLevel, scene.maxLevel);
  ASSERT_EQ(state.scene.patches.size(), scene.firstGrids.size());
  ASSERT_EQ(state.scene.patches.size(), scene.firstGrids.size());
  EXPECT_EQ(state.scene.controlMesh.keyTimes, scene.mesh.keyTimes);
  ASSERT_EQ(state.scene.controlMesh.keyPositions.size(), scene.mesh.keyPositions.size());
  for (std::size_t k = 0; k < scene.mesh.keyPositions.size(); ++k) {
    ASSERT_EQ(state.scene.controlMesh.keyPositions[k].size(), scene.mesh.keyPositions[k].size());
    for (std::size_t v = 0; v < scene.mesh.keyPositions[k].size(); ++v) {
      EXPECT_EQ(state.scene.controlMesh.keyPositions[k][v].x, scene.mesh.keyPositions[k][v].x);
      EXPECT_EQ(state.scene.controlMesh.keyPositions[k][v].y, scene.mesh.keyPositions[k][v].y);
      EXPECT_EQ(state.scene.controlMesh.keyPositions[k][v].z, scene.mesh.keyPositions[k][v].z);
    }
  }
  EXPECT_EQ(state.scene.controlMesh.patchCorners, scene.mesh.patchCorners);
  for (std::size_t p = 0; p < state.scene.patches.size(); ++p) {
    expectPatchBuiltFrom(state, static_cast<int>(p), scene);
  }
}

TEST_F(ReadScene, AnyWhiteSpaceLayoutLoadsTheSame) {
  // Every layout is made from the same tokens, so the loaded state must be the same whatever
  // separates them.
  const SceneData scene = makePyramidScene(2);
  const std::vector<std::string> tokens = makeSceneTokens(scene);
  static const struct {
    const char* name;
    std::vector<std::string> separators;
  } kLayouts[] = {
      {"one number per line", {"\n"}},
      {"all on one line", {" "}},
      {"tabs and blanks", {"\t", "  ", " \t "}},
      {"carriage returns and form feeds", {"\r\n", "\f", "\v", "\n\n\n"}},
      {"ragged lines", {" ", " ", "\n", " ", "\n\n", "   ", "\t\n "}},
  };
  for (const auto& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    // The blanks and the line break in front check that white space before the first number is
    // skipped as well.
    const std::string path = write("layout.prl", "  \n" + joinTokens(tokens, layout.separators));
    AppState state;
    std::string error;
    ASSERT_TRUE(loadSceneFile(path.c_str(), state, error)) << error;
    expectSceneLoaded(state, scene);
  }
}

TEST_F(ReadScene, ReservedIntegerHasNoEffect) {
  // Zero, a small, a negative and the largest 32-bit value: the number has to be an integer, but
  // its value must not reach the state.
  static const int kReserved[] = {0, 1, -7, 2147483647};
  for (int reserved : kReserved) {
    SCOPED_TRACE(reserved);
    SceneData scene = makePyramidScene(1);
    scene.reserved = reserved;
    const std::string path = write("reserved.prl", oneNumberPerLine(makeSceneTokens(scene)));
    AppState state;
    std::string error;
    ASSERT_TRUE(loadSceneFile(path.c_str(), state, error)) << error;
    expectSceneLoaded(state, scene);
  }
}

TEST_F(ReadScene, ControlVertexCountComesBeforeKeyCount) {
  // 13 control vertices and 3 keys: field 6 is 13, field 7 is 3.
  const SceneData scene = makePyramidScene(1);
  const std::vector<std::string> tokens = makeSceneTokens(scene);
  const std::size_t at = vertexCountTokenIndex(scene);
  // Makes sure of the file's own order before the loader is tried. A reader that swapped the two
  // counts would look for 13 keys of 3 vertices each.
  ASSERT_EQ(tokens[at], "13");
  ASSERT_EQ(tokens[at + 1], "3");
  const std::string path = write("order.prl", oneNumberPerLine(tokens));
  AppState state;
  std::string error;
  ASSERT_TRUE(loadSceneFile(path.c_str(), state, error)) << error;
  EXPECT_EQ(state.scene.controlMesh.keyTimes.size(), 3u);
  ASSERT_EQ(state.scene.controlMesh.keyPositions.size(), 3u);
  for (const Vec3dArray& key : state.scene.controlMesh.keyPositions) EXPECT_EQ(key.size(), 13u);
}

TEST_F(ReadScene, AllFirstGridsComeBeforeAllSecondGrids) {
  // Patch p's second grid lies P - 1 grids after its first; the pyramid's
  // grids all differ, so a reader pairing neighbouring grids would build
  // patch 0 from two first grids.
  const SceneData scene = makePyramidScene(2, 3);
  const std::string path = write("grids.prl", oneNumberPerLine(makeSceneTokens(scene)));
  AppState state;
  std::string error;
  ASSERT_TRUE(loadSceneFile(path.c_str(), state, error)) << error;
  ASSERT_EQ(static_cast<int>(state.scene.patches.size()), 3);
  // The last vertex of the patch. Grids are flat lists of x, y, z, so axis a of vertex v is number
  // 3 * v + a, and the y of vertex 4 below is number 13.
  const int apex = static_cast<int>(state.scene.patches[0].vertices.size()) - 1;
  EXPECT_EQ(state.scene.patches[0].vertices[apex].shapePos[1].z, scene.secondGrids[0][3 * apex + 2]);
  EXPECT_EQ(state.scene.patches[2].vertices[4].shapePos[0].y, scene.firstGrids[2][3 * 4 + 1]);
  expectSceneLoaded(state, scene);
}

TEST_F(ReadScene, NoPatchesStillReadsTheControlMesh) {
  // With a patch count of 0 the file goes from the reserved number straight to the vertex count,
  // and no corners follow the key positions.
  SceneData scene = makePyramidScene(3, 0);
  const std::string path = write("empty.prl", oneNumberPerLine(makeSceneTokens(scene)));
  AppState state;
  std::string error;
  ASSERT_TRUE(loadSceneFile(path.c_str(), state, error)) << error;
  EXPECT_EQ(static_cast<int>(state.scene.patches.size()), 0);
  EXPECT_TRUE(state.scene.patches.empty());
  EXPECT_EQ(state.scene.maxLevel, 3);
  EXPECT_EQ(state.scene.controlMesh.keyTimes.size(), 3u);
  EXPECT_TRUE(state.scene.controlMesh.patchCorners.empty());
}

TEST_F(ReadScene, LevelZeroGridsHoldNineReals) {
  const SceneData scene = makePyramidScene(0);
  // Nine reals are three vertices of three coordinates, enough for the single triangle 0, 1, 2
  // expected below.
  ASSERT_EQ(scene.firstGrids[0].size(), 9u);
  const std::string path = write("level0.prl", oneNumberPerLine(makeSceneTokens(scene)));
  AppState state;
  std::string error;
  ASSERT_TRUE(loadSceneFile(path.c_str(), state, error)) << error;
  expectSceneLoaded(state, scene);
  EXPECT_EQ(state.scene.patches[0].triangles, (IntArray{0, 1, 2}));
}

TEST_F(ReadScene, AnythingAfterTheLastCornerIsIgnored) {
  const SceneData scene = makePyramidScene(1);
  // Reading stops at the last corner, so neither further numbers nor words in the tail may cause
  // an error.
  static const char* const kTails[] = {"", "1 2 3\n", "4.5e6 -7\n99\n", "not numbers at all\n"};
  for (const char* tail : kTails) {
    SCOPED_TRACE(tail);
    const std::string path =
        write("tail.prl", oneNumberPerLine(makeSceneTokens(scene)) + tail);
    AppState state;
    std::string error;
    ASSERT_TRUE(loadSceneFile(path.c_str(), state, error)) << error;
    expectSceneLoaded(state, scene);
  }
}

TEST_F(ReadScene, UsesTheStateAtlasSizeAndDisplayLevel) {
  const SceneData scene = makePyramidScene(3, 2);
  const std::string path = write("sizes.prl", oneNumberPerLine(makeSceneTokens(scene)));
  AppState state;
  // Set before loading, because the loader takes the atlas size and the display level from the
  // state it is given.
  state.textureSize = 512;
  state.tileInterior = 62;
  state.displayLevel = 1;
  std::string error;
  ASSERT_TRUE(loadSceneFile(path.c_str(), state, error)) << error;
  expectSceneLoaded(state, scene);
  // Display level 1 gives 4 triangles of 3 indices, although the scene itself goes up to level 3.
  EXPECT_EQ(state.scene.patches[1].triangles.size(), 3u * 4u);
  // Patch 1's tile starts at texel 64, and its first coordinate lies one texel further in: 65 /
  // 512, about 0.127.
  EXPECT_DOUBLE_EQ(state.scene.patches[1].texCoords[0], (64.0 + 1.0) / 512.0);
}

// The loaded display level is the smaller of the start-up level and the scene's level. A scene of
// level 2 lowers it from 4 to 2, while one of level 5 leaves it at 4.
TEST_F(ReadScene, DisplayLevelAboveTheSceneLevelBecomesTheFinestLevel) {
  static const struct {
    int sceneLevel;
    int displayLevel;  // after loading, from the start-up level 4
  } kCases[] = {{0, 0}, {2, 2}, {3, 3}, {4, 4}, {5, 4}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("scene level " + std::to_string(c.sceneLevel));
    const SceneData scene = makePyramidScene(c.sceneLevel, 1);
    const std::string path = write("fine.prl", oneNumberPerLine(makeSceneTokens(scene)));
    AppState state;
    // The expected values hold only for a start-up level of 4, so the test first checks where it
    // starts from.
    ASSERT_EQ(state.displayLevel, kDefaultDisplayLevel);
    std::string error;
    ASSERT_TRUE(loadSceneFile(path.c_str(), state, error)) << error;
    EXPECT_EQ(state.displayLevel, c.displayLevel);
    // Each level has four times the triangles of the one before, so the count is 4 to the power of
    // the level. Level 2 gives 1 << 4 = 16 triangles and 48 indices.
    const std::size_t triangles = std::size_t{1} << (2 * c.displayLevel);
    EXPECT_EQ(state.scene.patches[0].triangles.size(), 3u * triangles);
  }
}

TEST_F(ReadScene, MissingFileGivesTheFixedMessage) {
  AppState state;
  std::string error;
  // A file that can't be found gives a fixed text without the path, unlike the other errors, which
  // begin with "scene: " and the path.
  EXPECT_FALSE(loadSceneFile((dir + "/absent.prl").c_str(), state, error));
  EXPECT_EQ(error, kSceneNotFoundMessage);
  EXPECT_EQ(std::string(kSceneNotFoundMessage), "file not found!");
}

TEST_F(ReadScene, UnreadableFileNamesTheReadError) {
  AppState state;
  std::string error;
  // A folder can be opened for reading on Linux, but the first read fails. The error therefore
  // names the first field, level L, along with the system's reason.
  EXPECT_FALSE(loadSceneFile(dir.c_str(), state, error));
  EXPECT_EQ(error, "scene: " + dir + ": level L: read error (Is a directory)");
}

// A malformed file: how to make it from the pyramid's tokens, and the
// message after "scene: PATH: ".
struct MalformedCase {
  const char* name;
  // A plain function pointer is enough, since the lambdas in the table capture nothing.
  void (*edit)(SceneData& scene, std::vector<std::string>& tokens);
  const char* message;
};

// Built on first use and then shared by the index helpers and the test. It stays const because the
// indices are worked out from it; the test edits a copy.
const SceneData& baseScene() {
  static const SceneData scene = makePyramidScene(1, 2);  // 6 vertices, 18 reals a grid
  return scene;
}

// Three leading numbers and four grids of 18 put the vertex count at token 75, with the key count
// right after it.
std::size_t countIndex() { return vertexCountTokenIndex(baseScene()); }
// Token index of key 0's time, of vertex v of key k, and of a patch corner.
std::size_t keyTimeIndex(int k) { return countIndex() + 2 + k; }
// Skips the two counts and the three key times, then counts 13 vertices of 3 coordinates per key.
// For key 1, vertex 4, y that is 80 + (13 + 4) * 3 + 1 = 132.
std::size_t keyPositionIndex(int k, int v, int axis) {
  return countIndex() + 2 + 3 + (k * 13 + v) * 3 + axis;
}
// Corners follow the 117 position numbers, three to a patch. Corner 2 of patch 1 is token 202, the
// last in the file, so dropping the final token is reported as that corner.
std::size_t cornerIndex(int p, int c) { return countIndex() + 2 + 3 + 3 * 13 * 3 + p * 3 + c; }

// Messages count patches, keys, vertices and corners from 0 but the numbers in a grid from 1, so
// token 3 + 18 + 4 is number 5 of patch 1's first grid. With a patch count of 2000000000 the
// reader takes the remaining 200 tokens as grids: 11 full grids of 18 and 2 numbers more, so it
// fails at number 3 of patch 11. Strings holding a zero byte are given an explicit length, as they
// would otherwise end at that byte. Such unprintable bytes appear in messages as \x and two hex
// digits.
const MalformedCase kMalformedCases[] = {
    {"empty file", [](SceneData&, std::vector<std::string>& t) { t.clear(); },
     "level L: file ends early, expected an integer"},
    {"level above the limit", [](SceneData&, std::vector<std::string>& t) { t[0] = "9"; },
     "level L: 9 outside 0..8"},
    {"negative level", [](SceneData&, std::vector<std::string>& t) { t[0] = "-1"; },
     "level L: -1 outside 0..8"},
    {"level not a number", [](SceneData&, std::vector<std::string>& t) { t[0] = "two"; },
     "level L: expected an integer, found 'two'"},
    {"negative patch count", [](SceneData&, std::vector<std::string>& t) { t[1] = "-2"; },
     "patch count P: -2 below 0"},
    {"patch count too large for an int",
     [](SceneData&, std::vector<std::string>& t) { t[1] = "99999999999"; },
     "patch count P: integer '99999999999' out of range"},
    {"reserved number with a fraction",
     [](SceneData&, std::vector<std::string>& t) { t[2] = "0.5"; },
     "reserved number: expected an integer, found '0.5'"},
    {"patch count beyond the file",
     [](SceneData&, std::vector<std::string>& t) { t[1] = "2000000000"; },
     "patch 11 first grid number 3 of 18: file ends early, expected a real number"},
    {"first grid holds a word",
     [](SceneData&, std::vector<std::string>& t) { t[3 + 18 + 4] = "abc"; },
     "patch 1 first grid number 5 of 18: expected a real number, found 'abc'"},
    {"second grid holds nan",
     [](SceneData&, std::vector<std::string>& t) { t[3 + 36 + 18 + 17] = "nan"; },
     "patch 1 second grid number 18 of 18: expected a finite real number, found 'nan'"},
    {"file ends inside a grid",
     [](SceneData&, std::vector<std::string>& t) { t.resize(3 + 36 + 5); },
     "patch 0 second grid number 6 of 18: file ends early, expected a real number"},
    {"no control vertices",
     [](SceneData&, std::vector<std::string>& t) { t[countIndex()] = "0"; },
     "control vertex count V: 0 below 1"},
    {"one key", [](SceneData&, std::vector<std::string>& t) { t[countIndex() + 1] = "1"; },
     "key count K: 1 below 2"},
    {"file ends before the counts",
     [](SceneData&, std::vector<std::string>& t) { t.resize(countIndex() + 1); },
     "key count K: file ends early, expected an integer"},
    {"first key after 0",
     [](SceneData&, std::vector<std::string>& t) { t[keyTimeIndex(0)] = "0.25"; },
     "key 0 time: 0.25 above 0"},
    {"key times not ascending",
     [](SceneData&, std::vector<std::string>& t) { t[keyTimeIndex(1)] = "-1"; },
     "key 1 time: -1 not above the previous time 0"},
    {"repeated key time",
     [](SceneData&, std::vector<std::string>& t) { t[keyTimeIndex(1)] = "0"; },
     "key 1 time: 0 not above the previous time 0"},
    {"last key time below 1",
     [](SceneData&, std::vector<std::string>& t) { t[keyTimeIndex(2)] = "0.9"; },
     "key 2 time: 0.9, but the last key time must be 1"},
    {"key position cut short",
     [](SceneData&, std::vector<std::string>& t) { t.resize(keyPositionIndex(2, 12, 2)); },
     "key 2 vertex 12 z: file ends early, expected a real number"},
    {"key position with a comma",
     [](SceneData&, std::vector<std::string>& t) { t[keyPositionIndex(1, 4, 1)] = "0,5"; },
     "key 1 vertex 4 y: expected a real number, found '0,5'"},
    {"corner index above V - 1",
     [](SceneData&, std::vector<std::string>& t) { t[cornerIndex(1, 2)] = "57"; },
     "patch 1 corner 2: index 57 outside 0..12"},
    {"negative corner index",
     [](SceneData&, std::vector<std::string>& t) { t[cornerIndex(0, 0)] = "-1"; },
     "patch 0 corner 0: index -1 outside 0..12"},
    {"corner index equal to V",
     [](SceneData&, std::vector<std::string>& t) { t[cornerIndex(0, 1)] = "13"; },
     "patch 0 corner 1: index 13 outside 0..12"},
    {"missing corner",
     [](SceneData&, std::vector<std::string>& t) { t.pop_back(); },
     "patch 1 corner 2: file ends early, expected an integer"},
    {"overlong number",
     [](SceneData&, std::vector<std::string>& t) { t[5] = std::string(500, '1'); },
     "patch 0 first grid number 3 of 18: expected a real number, found more than 400 "
     "characters starting '11111111111111111111...'"},
    {"integer followed by a zero byte",
     [](SceneData&, std::vector<std::string>& t) { t[0] = std::string("2\0x", 3); },
     "level L: expected an integer, found '2\\x00x'"},
    {"real followed by a zero byte",
     [](SceneData&, std::vector<std::string>& t) { t[3 + 4] = std::string("0.5\0", 4); },
     "patch 0 first grid number 5 of 18: expected a real number, found '0.5\\x00'"},
    {"control bytes",
     [](SceneData&, std::vector<std::string>& t) { t[countIndex()] = "\x01\x7f"; },
     "control vertex count V: expected an integer, found '\\x01\\x7F'"},
};

TEST_F(ReadScene, MalformedFilesAreRejectedWithTheirMessage) {
  for (const MalformedCase& c : kMalformedCases) {
    SCOPED_TRACE(c.name);
    SceneData scene = baseScene();
    // Fresh tokens for each case, so that one edit can't carry over into the next.
    std::vector<std::string> tokens = makeSceneTokens(scene);
    c.edit(scene, tokens);
    const std::string path = write("bad.prl", oneNumberPerLine(tokens));
    AppState state;
    // The file describes level 1 and two patches. Starting from level 7 and five patches makes a
    // partly stored load visible.
    state.scene.maxLevel = 7;
    state.scene.patches.assign(5, Patch{});
    std::string error;
    EXPECT_FALSE(loadSceneFile(path.c_str(), state, error));
    // The whole message is compared, so the table also fixes which field is blamed, and thereby
    // the order in which fields are checked.
    EXPECT_EQ(error, "scene: " + path + ": " + c.message);
    // A rejected file changes nothing.
    EXPECT_EQ(state.scene.maxLevel, 7);
    EXPECT_EQ(state.scene.patches.size(), 5u);
    EXPECT_TRUE(state.scene.controlMesh.keyTimes.empty());
  }
}

}  // namespace
