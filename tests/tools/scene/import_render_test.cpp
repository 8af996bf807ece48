// Draws an imported scene with the headless renderer at every level.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mesh/obj_writer.h"
#include "tests/tools/render/png_reader.h"
#include "tests/mesh/test_shapes.h"
#include "tests/support/run_program.h"

namespace {

constexpr int kShapeLevel = 3;
// Inclusive upper bound of the loop: levels 0 to 5 at two atlas sizes give twelve renders of one
// import.
constexpr int kSceneLevel = 5;

} // namespace

TEST(ImportRender, EveryLevelDrawsWithoutGlErrors) {
  const std::string dir = makeTempDir("prelune-import-render");
  std::string error;
  ASSERT_TRUE(writeMeshObj(dir + "/dumbbell.obj", makeDumbbell(kShapeLevel), "", error)) << error;
  ASSERT_TRUE(writeMeshObj(dir + "/star.obj", makeSpikyStar(kShapeLevel), "", error)) << error;
  const ProgramRun imported =
      runProgram({buildPath("prelune-scene"), "import", dir + "/dumbbell.obj", dir + "/star.obj",
                  dir + "/scene"},
                 dir, {}, 300);
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  for (int level = 0; level <= kSceneLevel; ++level) {
    for (const char* size : {"256", "1024"}) {
      SCOPED_TRACE("level " + std::to_string(level) + ", atlas " + size);
      // Level and size are both in the name, so a sheet left by an earlier pass can't stand in for
      // a missing one.
      const std::string sheet = dir + "/sheet-" + std::to_string(level) + "-" + size + ".png";
      const ProgramRun run = runProgram(
          {buildPath("prelune-render"), "--data", dir + "/scene", "--level", std::to_string(level),
           "--size", size, "--t", "0,0.5,1", "--width", "160", "--height", "160", "--sheet", sheet},
          dir, {}, 120);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      // Checked apart from the exit code, so a run that reports a GL error but still exits with 0
      // fails too.
      EXPECT_EQ(run.err.find("OpenGL error"), std::string::npos) << run.err;
      Picture picture;
      ASSERT_TRUE(readPngAsRgb(sheet, picture));
      // The surface covers part of every frame: some pixels differ from the
      // first one, which is background.
      size_t lit = 0;
      // Steps over whole RGB triples; writing the bound as i + 2 avoids unsigned wrap-around when
      // the picture is empty.
      for (size_t i = 0; i + 2 < picture.pixels.size(); i += 3) {
        if (picture.pixels[i] != picture.pixels[0] || picture.pixels[i + 1] != picture.pixels[1] ||
            picture.pixels[i + 2] != picture.pixels[2]) {
          ++lit;
        }
      }
      // Size / 3 is the pixel count: 76,800 pixels, for example, need more than 3,840 lit. An
      // empty picture fails, since 0 > 0 is false.
      EXPECT_GT(lit, picture.pixels.size() / 3 / 20) << "at least a twentieth of the sheet";
    }
  }
  // A failed ASSERT returns before this, leaving the folder in place.
  std::filesystem::remove_all(dir);
}
