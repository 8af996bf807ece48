// prelune-render --gltf on the default scene: the file against --obj, the
// Khronos validator's verdict, and the failures. Needs no GL.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/export/gltf_reader.h"
#include "tests/export/morph_fixture.h"
#include "tests/support/run_program.h"
#include "tests/tools/render/obj_surface.h"
#include "tools/render/options.h"

namespace {

namespace fs = std::filesystem;

// Multiplied by the diagonal of the surface's bounding box, so the allowed distance follows the
// size of the scene.
constexpr double kRelativeTolerance = 1e-6; // floats in the file
constexpr int kValidatorSeconds = 120;
const double kObjTimes[] = {0.0, 0.3, 0.65, 0.77, 1.0};

// The program runs in workDir, so relative output names among the arguments end up there.
ProgramRun runRender(const std::vector<std::string>& arguments, const std::string& workDir) {
  std::vector<std::string> argv = {buildPath("prelune-render")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, workDir);
}

// The Khronos validator through node, from the npm cache setup fills.
ProgramRun runValidator(const std::string& path) {
  return runProgram({"/usr/bin/env", "node",
                     std::string(PRELUNE_SOURCE_DIR) + "/tests/export/validate_gltf.js", path},
                    fs::path(path).parent_path().string(), {}, kValidatorSeconds);
}

// Holds bare names in sorted order, so two listings compare equal whatever order the directory
// iterator used.
std::set<std::string> listFolder(const std::string& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The OBJ's surface per triangle corner, as the glTF reader gives it.
Vec3dArray computeObjCorners(const ObjSurface& surface) {
  Vec3dArray corners;
  for (const std::vector<long>& face : surface.faces) {
    // OBJ indices count from 1, so index 1 is vertices[0]. An index of 0 turns into a huge size_t,
    // for which at() throws instead of reading outside the array.
    for (long index : face) corners.push_back(surface.vertices.at(static_cast<std::size_t>(index - 1)));
  }
  return corners;
}

// Generates the scene once for the whole suite, since the tests only read it, and gives every test
// a fresh output folder. The shared state sits behind static pointers that live from
// SetUpTestSuite to TearDownTestSuite.
class GltfProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The root folder has to exist first: it is both the generator's working folder and the parent
    // of its data folder.
    root_ = new std::string(makeTempDir("gltf-program"));
    generated_ = new ProgramRun(runProgram(
        {buildPath("prelune-scene"), "generate", *root_ + "/data"}, *root_));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
    delete generated_;
  }
  void SetUp() override {
    // A failed generation is reported in each test with the generator's own message, and the fatal
    // check in SetUp keeps the test body from running.
    ASSERT_EQ(generated_->exitCode, 0) << generated_->err;
    out_ = makeTempDir("gltf-out");
  }

  static std::string data() { return *root_ + "/data"; }

  static std::string* root_;
  static ProgramRun* generated_;
  std::string out_;
};

std::string* GltfProgram::root_ = nullptr;
ProgramRun* GltfProgram::generated_ = nullptr;

// Compares two independent outputs of the same program: the glTF is exported once per case, while
// an OBJ is written for each time and serves as the expected surface.
TEST_F(GltfProgram, ExportMatchesTheObjSurfaceThroughoutTheMorph) {
  struct Case {
    const char* name;
    const char* file;
    std::vector<std::string> settings; // mode and level, given to both exports
  };
  const Case cases[] = {
      {"straight, start-up level", "straight.glb", {}},
      {"piecewise, finest level", "piecewise.gltf", {"--bezier", "--level", "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--data", data(), "--gltf", c.file};
    arguments.insert(arguments.end(), c.settings.begin(), c.settings.end());
    const ProgramRun exported = runRender(arguments, out_);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    tinygltf::Model model;
    std::string error;
    ASSERT_TRUE(readGltf(out_ + "/" + c.file, model, error)) << error;
    // A sampler's input accessor holds the key times in seconds, so its maximum is the length of
    // the animation.
    const tinygltf::Accessor& input = model.accessors.at(model.animations.at(0).samplers.at(0).input);
    ASSERT_EQ(input.maxValues.size(), 1u);
    // Key times are stored as 32-bit floats; rounding the expected value the same way allows an
    // exact comparison.
    EXPECT_EQ(input.maxValues[0], static_cast<double>(static_cast<float>(kDefaultGltfSeconds)));

    for (double t : kObjTimes) {
      SCOPED_TRACE(t);
      // std::to_string writes six decimals, which is enough for the values in kObjTimes: 0.65
      // becomes 0.650000. Each run replaces the surface.obj of the one before.
      std::vector<std::string> objArguments = {"--data", data(), "--t", std::to_string(t), "--obj",
                                               "surface.obj"};
      objArguments.insert(objArguments.end(), c.settings.begin(), c.settings.end());
      const ProgramRun obj = runRender(objArguments, out_);
      ASSERT_EQ(obj.exitCode, 0) << obj.err;
      const ObjSurface surface = readObjSurface(out_ + "/surface.obj");
      ASSERT_TRUE(surface.readable);
      const Vec3dArray expected = computeObjCorners(surface);
      ASSERT_FALSE(expected.empty());
      // Morph parameter 0..1 maps linearly onto the animation's seconds, so t = 1 samples the last
      // key. Corners are compared one by one, which requires both exports to list their triangles
      // in the same order.
      const Vec3dArray actual =
          computeMorphedCorners(model, sampleWeights(model, t * kDefaultGltfSeconds));
      EXPECT_LT(findLargestDistance(actual, expected),
                kRelativeTolerance * computeBoxDiagonal(surface.vertices));
    }
  }
}

TEST_F(GltfProgram, ValidatorReportsNoErrorsAndNoWarnings) {
  struct Case {
    const char* file;
    std::vector<std::string> settings;
  };
  // Covers both interpolation modes at a coarse and at the finest level, and both file forms, .glb
  // and .gltf with a separate .bin.
  const Case cases[] = {
      {"straight2.gltf", {"--level", "2"}},
      {"straight5.glb", {"--level", "5"}},
      {"piecewise2.glb", {"--level", "2", "--bezier"}},
      {"piecewise5.gltf", {"--level", "5", "--bezier"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> arguments = {"--data", data(), "--gltf", c.file};
    arguments.insert(arguments.end(), c.settings.begin(), c.settings.end());
    const ProgramRun exported = runRender(arguments, out_);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const ProgramRun validated = runValidator(out_ + "/" + c.file);
    EXPECT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    // rfind with position 0 can match only at the start, so this tests a prefix; what follows the
    // two counts is left open.
    EXPECT_EQ(validated.out.rfind("errors 0 warnings 0 ", 0), 0u) << validated.out;
  }

  // The same check finds fault with a buffer cut short.
  fs::copy_file(out_ + "/straight2.gltf", out_ + "/cut.gltf");
  // The .gltf keeps its vertex data in a .bin beside it. Working on copies leaves the valid pair
  // alone while the copied buffer loses half its bytes.
  const std::uintmax_t size = fs::file_size(out_ + "/straight2.bin");
  fs::copy_file(out_ + "/straight2.bin", out_ + "/cut.bin");
  fs::resize_file(out_ + "/cut.bin", size / 2);
  std::string text;
  {
    // The inner block closes the file before it is opened again for writing below.
    std::ifstream in(out_ + "/cut.gltf");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::size_t at = text.find("straight2.bin");
  ASSERT_NE(at, std::string::npos);
  // Without the new name the copied JSON would still point to the intact straight2.bin, and the
  // validator would have nothing to report.
  text.replace(at, std::string("straight2.bin").size(), "cut.bin");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the validator opens it.
  std::ofstream(out_ + "/cut.gltf") << text;
  const ProgramRun cut = runValidator(out_ + "/cut.gltf");
  EXPECT_EQ(cut.exitCode, 1) << cut.out << cut.err;
  // Here the prefix must be absent: npos means that the output does not begin with an error count
  // of 0.
  EXPECT_EQ(cut.out.rfind("errors 0 ", 0), std::string::npos) << cut.out;
}

TEST_F(GltfProgram, DurationSetsTheAnimationsLength) {
  const ProgramRun run = runRender({"--data", data(), "--gltf", "m.glb", "--duration", "3"}, out_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  tinygltf::Model model;
  std::string error;
  ASSERT_TRUE(readGltf(out_ + "/m.glb", model, error)) << error;
  const tinygltf::Accessor& input = model.accessors.at(model.animations.at(0).samplers.at(0).input);
  EXPECT_EQ(input.minValues, std::vector<double>{0.0});
  // A float holds 3 exactly, so no rounding of the expected value is needed.
  EXPECT_EQ(input.maxValues, std::vector<double>{3.0});
}

TEST_F(GltfProgram, BadCasesGiveOneLineExitOneAndNoFile) {
  fs::create_directory(out_ + "/taken.glb");
  // Taken after the folder is created, so taken.glb counts as present from the start. Every case
  // must leave this list as it is, which also rules out leftover partial or temporary files.
  const std::set<std::string> before = listFolder(out_);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message; // after "prelune-render: "
  };
  const Case cases[] = {
      {"unwritable path", {"--gltf", "missing/m.glb"},
       out_ + "/missing/m.glb: cannot write: No such file or directory"},
      {"a folder in the way", {"--gltf", "taken.glb"},
       out_ + "/taken.glb: cannot write: it is a folder"},
      {"level above the finest", {"--level", "6", "--gltf", "m.glb"},
       "--level: 6 is above the scene's finest level 5"},
      {"not a glTF name", {"--gltf", "m.obj"}, "--gltf: \"m.obj\" does not end in .glb or .gltf"},
      {"duration without export", {"--obj", "m.obj", "--duration", "2"}, "--duration needs --gltf"},
      {"duration not above 0", {"--gltf", "m.glb", "--duration", "0"},
       "--duration: \"0\" is not a number of seconds above 0 and at most 86400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--data", data()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = runRender(arguments, out_);
    EXPECT_EQ(run.exitCode, 1);
    // Comparing the whole text, with its single newline at the end, also proves that nothing else
    // was printed to standard error.
    EXPECT_EQ(run.err, "prelune-render: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(listFolder(out_), before);
  }
}

}  // namespace
