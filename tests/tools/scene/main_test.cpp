// Runs the built prelune-scene program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scene/place.h"
#include "scene/scene_file.h"
#include "tests/support/run_program.h"
#include "tests/tools/scene/scene_fixtures.h"

namespace {

// Runs the built program as a child process and judges it by exit code, standard output, standard
// error and the files it leaves. The fixture generates one scene for the whole suite, and the
// tests that need its files first assert that this run succeeded. Each test then starts its own
// runs in the shared directory, writing under names that no other test uses. Failing runs must
// exit with 1 and report on standard error, with the message pinned as tightly as each case
// allows.
const char* const kGeneratedFiles[] = {"veti.prl",      "venus256.tga",  "tiger256.tga",
                                       "venus512.tga",  "tiger512.tga",  "venus1024.tga",
                                       "tiger1024.tga"};

// Puts the program's path in front of the arguments, so callers list only what a user would type
// after the program name.
ProgramRun runScene(const std::vector<std::string>& arguments, const std::string& workDir) {
  std::vector<std::string> argv = {buildPath("prelune-scene")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, workDir);
}

class SceneProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(makeTempDir("prelune-scene-program"));
    // Needs dir_ set on the line before, both for the output path and as the working directory.
    generated_ = new ProgramRun(runScene({"generate", *dir_ + "/data"}, *dir_));
  }
  static void TearDownTestSuite() {
    // The path is read from dir_, so the tree has to go before the string is deleted.
    std::filesystem::remove_all(*dir_);
    delete dir_;
    delete generated_;
  }
  static std::string* dir_;
  static ProgramRun* generated_;
};

std::string* SceneProgram::dir_ = nullptr;
ProgramRun* SceneProgram::generated_ = nullptr;

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  // Searched for anywhere in the error output, so a fragment is enough.
  const char* reason;
};

} // namespace

TEST_F(SceneProgram, GenerateWritesAllSevenFiles) {
  EXPECT_EQ(generated_->exitCode, 0) << generated_->err;
  EXPECT_EQ(generated_->err, "");
  EXPECT_EQ(generated_->out,
            "prelune-scene: wrote the scene and six normal maps to " + *dir_ + "/data\n");
  for (const char* name : kGeneratedFiles) {
    EXPECT_TRUE(std::filesystem::is_regular_file(*dir_ + "/data/" + name)) << name;
  }
}

TEST_F(SceneProgram, CheckOfTheGeneratedSceneSaysWatertight) {
  ASSERT_EQ(generated_->exitCode, 0) << generated_->err;
  const std::string path = *dir_ + "/data/veti.prl";
  const ProgramRun run = runScene({"check", path}, *dir_);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Fragments, found in any order; the box lines stop at the bracket, leaving the extents
  // unpinned. The counts agree with a closed surface of triangles: 32 patches have 96 sides, two
  // to an edge, giving 48 edges, and 18 - 48 + 32 = 2.
  static const char* const kLines[] = {
      "L 5, P 32, V 18, K 4\n",
      "key times: 0 0.3 0.65 1\n",
      "shape 0 box: x [",
      "shape 1 box: x [",
      "corners at first and last key: yes\n",
      "edges: 48 shared, 0 open, 0 in three or more patches\n",
      "watertight: yes (t = 0, 0.5, 1: shared edge vertices coincide exactly)\n"};
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(run.out.rfind("scene: " + path + "\n", 0), 0u) << run.out;
  for (const char* line : kLines) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\nin\n" << run.out;
  }
}

TEST_F(SceneProgram, RunLengthOptionWritesTypeTenAtlases) {
  ASSERT_EQ(generated_->exitCode, 0) << generated_->err;
  const ProgramRun run = runScene({"generate", "--rle", *dir_ + "/packed"}, *dir_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::ifstream in(*dir_ + "/packed/venus256.tga", std::ios::binary);
  // Byte 2 of a TGA header is the image type, and 10 means run-length encoded true colour. The
  // zeros make a missing or too short file fail the comparison.
  char header[3] = {0, 0, 0};
  in.read(header, sizeof header);
  EXPECT_EQ(header[2], 10);
  const auto rawSize = std::filesystem::file_size(*dir_ + "/data/venus256.tga");
  EXPECT_LT(std::filesystem::file_size(*dir_ + "/packed/venus256.tga"), rawSize);
}

TEST_F(SceneProgram, CheckOfABrokenFileExitsWithTheReaderMessage) {
  SceneData scene = makeTetrahedronScene();
  // The tetrahedron has vertices 0 to 3, so 9 is out of range, and the message must name patch 2,
  // corner 1.
  scene.mesh.patchCorners[2][1] = 9;
  const std::string path = writeSceneFixture(scene, *dir_, "broken.prl");
  Scene read;
  std::string readerError;
  ASSERT_EQ(readScene(path, read, readerError), SceneReadResult::kMalformed);
  const ProgramRun run = runScene({"check", path}, *dir_);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, readerError + "\n");
  // The check above only ties the program to the reader; this literal also fixes the wording,
  // which could otherwise change in both unnoticed.
  EXPECT_EQ(run.err, "scene: " + path + ": patch 2 corner 1: index 9 outside 0..3\n");
}

TEST_F(SceneProgram, CheckOfAFileThatCannotBeOpenedNamesItAndTheReason) {
  const std::string missing = *dir_ + "/absent.prl";
  const std::string locked = *dir_ + "/locked.prl";
  std::ofstream(locked) << "0 0 0\n1 2\n0 1\n0 0 0\n0 0 0\n";
  // Taken away only after the content is written. The file can still be deleted at teardown, since
  // POSIX asks for write permission on the directory, not on the file.
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const bool lockHolds = !std::ifstream(locked).is_open(); // root reads anything
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  // Built at run time because the paths depend on dir_, and the second case joins only if the lock
  // works.
  std::vector<Case> cases = {
      {"missing", missing, "scene: " + missing + ": cannot open (No such file or directory)"}};
  if (lockHolds) {
    cases.push_back({"no permission", locked,
                     "scene: " + locked + ": cannot open (Permission denied)"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = runScene({"check", c.path}, *dir_);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message + "\n");
  }
}

TEST_F(SceneProgram, BadUsageExitsWithOneAndTheUsage) {
  static const UsageCase kCases[] = {
      {"no arguments", {}, "missing command"},
      {"unknown command", {"make", "x"}, "unknown command \"make\""},
      {"generate without a directory", {"generate"}, "generate takes exactly one path, found 0"},
      {"check with two files", {"check", "a.prl", "b.prl"},
       "check takes exactly one path, found 2"},
      {"run-length with check", {"check", "--rle", "a.prl"}, "--rle applies to generate and import only"},
      {"unknown option", {"generate", "--fast", "x"}, "fast"},
  };
  for (const UsageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = runScene(c.arguments, *dir_);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("prelune-scene: ", 0), 0u) << run.err;
    // The first newline must be the last character. Empty output would pass here, as both sides
    // become npos, but the prefix check above fails on it.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: prelune-scene generate DIR [--rle] | prelune-scene check FILE"),
              std::string::npos)
        << run.err;
  }
}

TEST_F(SceneProgram, GenerateIntoAFileReportsThePath) {
  // A regular file stands where the output directory should go. Only the prefix with the path is
  // checked, so the reason after it may vary.
  const std::string blocker = *dir_ + "/blocker";
  std::ofstream(blocker) << "x";
  const ProgramRun run = runScene({"generate", blocker}, *dir_);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("prelune-scene: " + blocker + ": ", 0), 0u) << run.err;
}
