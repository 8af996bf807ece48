// The real viewer, started as a user starts it, on an X server of the
// test's own.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/scene.h"
#include "app/startup.h"
#include "tests/support/scene_fixture.h"
#include "tests/app/x_session.h"
#include "tests/support/run_program.h"
#include "tests/support/tga_files.h"

namespace {

constexpr int kStartSeconds = 60;
constexpr int kExitSeconds = 30;
// Pixels that must change for a picture to count as changed: a small part
// of the 640 by 640 window, far above noise (settled frames are identical).
constexpr std::size_t kChangedPixels = 500;
constexpr int kMainMenuEntries = 8;

void pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(startXServer(server, error)) << error;
    workDir = makeTempDir("prelune-viewer");
    ASSERT_FALSE(workDir.empty());
    ASSERT_TRUE(writeAtlasPair(workDir, 256));
    ASSERT_TRUE(writeAtlasPair(workDir, 512));
  }

  void TearDown() override {
    stopProgram(program);
    stopWatcher();
    stopXServer(server);
  }

  void writeScene(const std::string& name, int maxLevel) {
    ASSERT_TRUE(writeSceneFile(workDir + "/" + name, makePyramidScene(maxLevel)));
  }

  void start(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> argv = {buildPath("prelune")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(startProgram(argv, workDir, server, program));
  }

  // Starts the viewer and waits for its window and both start-up lines.
  void startAndWaitForWindow(const std::vector<std::string>& arguments = {}) {
    start(arguments);
    window = waitForWindow(server, "Prelune Demo", kStartSeconds); // the title as users see it
    ASSERT_FALSE(window.empty()) << programErrors(program);
    ASSERT_TRUE(waitForOutput(program, kStartupLevelLine, kStartSeconds));
  }

  // Watches the root window for windows being created, from now on.
  void startWatcher() {
    watcherLog = makeTempDir("prelune-xev") + "/events";
    std::string out;
    ASSERT_EQ(runXCommand(server,
                          "sh -c 'xev -root -event substructure > " + watcherLog +
                              " 2>&1 & echo $!'",
                          out),
              0);
    watcherPid = std::stoi(out);
    pause(500);  // let xev select its events before anything happens
  }

  void stopWatcher() {
    if (watcherPid > 0) kill(watcherPid, SIGTERM);
    watcherPid = -1;
  }

  bool watcherSawWindowCreated() {
    pause(300);
    std::string out;
    runXCommand(server, "cat " + watcherLog, out);
    return out.find("CreateNotify") != std::string::npos;
  }

  // Finds the visible window, other than the viewer's and those in
  // `others`, that looks like a menu of `entries` entries one above the
  // other: narrower than the viewer and taller than `entries` lines. Looks
  // again for a few seconds while no such window shows.
  void findMenu(int entries, const std::vector<std::string>& others, std::string& menu,
                WindowGeometry& geometry) {
    constexpr int kMinEntryHeight = 10;
    constexpr int kAttempts = 25;
    std::string out;
    for (int attempt = 0; attempt < kAttempts && menu.empty(); ++attempt) {
      if (attempt > 0) pause(200);
      ASSERT_EQ(runXCommand(server, "xdotool search --onlyvisible --name '' 2>/dev/null", out),
                0);
      std::istringstream ids(out);
      for (std::string id; ids >> id;) {
        WindowGeometry candidate;
        if (id == window || std::find(others.begin(), others.end(), id) != others.end()) continue;
        if (!readWindowGeometry(server, id, candidate)) continue;
        if (candidate.width < kWindowWidth && candidate.height > entries * kMinEntryHeight) {
          menu = id;
          geometry = candidate;
        }
      }
    }
    ASSERT_FALSE(menu.empty()) << out;
  }

  // Screen position "x y" of the middle of entry `entry` of a menu.
  static std::string entryPosition(const WindowGeometry& menu, int entry, int entries) {
    const int x = menu.x + menu.width / 2;
    const int y = menu.y + menu.height * (2 * entry + 1) / (2 * entries);
    return std::to_string(x) + " " + std::to_string(y);
  }

  // Opens the main menu with a right-button click over the window.
  void openMainMenu(std::string& menu, WindowGeometry& geometry) {
    xdotool("mousemove --window " + window + " 100 100 click 3");
    pause(500);
    findMenu(kMainMenuEntries, {}, menu, geometry);
  }

  // Opens the main menu and clicks entry `entry` (0 for the first of the
  // eight).
  void chooseMenuEntry(int entry) {
    std::string menu;
    WindowGeometry geometry;
    openMainMenu(menu, geometry);
    if (HasFatalFailure()) return;
    xdotool("mousemove " + entryPosition(geometry, entry, kMainMenuEntries) +
            " sleep 0.2 click 1");
  }

  // Opens the main menu, rests on "Change Normal Map" until the size menu
  // shows and clicks its entry `entry` (0 for "1024x1024").
  void chooseSizeEntry(int entry) {
    constexpr int kSizeSubmenuEntry = 1;
    constexpr int kSizeMenuEntries = 3;
    std::string mainMenu;
    WindowGeometry mainGeometry;
    openMainMenu(mainMenu, mainGeometry);
    if (HasFatalFailure()) return;
    xdotool("mousemove " + entryPosition(mainGeometry, kSizeSubmenuEntry, kMainMenuEntries));
    pause(500);
    std::string sizeMenu;
    WindowGeometry sizeGeometry;
    findMenu(kSizeMenuEntries, {mainMenu}, sizeMenu, sizeGeometry);
    if (HasFatalFailure()) return;
    xdotool("mousemove " + entryPosition(sizeGeometry, entry, kSizeMenuEntries) +
            " sleep 0.2 click 1");
  }

  void xdotool(const std::string& arguments) {
    std::string out;
    ASSERT_EQ(runXCommand(server, "xdotool " + arguments, out), 0) << arguments;
  }

  Screenshot settledShot() {
    Screenshot shot;
    EXPECT_TRUE(captureSettled(server, window, shot));
    return shot;
  }

  XServer server;
  std::string workDir;
  BackgroundProgram program;
  std::string window;
  std::string watcherLog;
  int watcherPid = -1;
};

TEST_F(Viewer, StartsWithTheTwoLinesAndAWindowOf640By640) {
  writeScene("veti.prl", 2);
  startWatcher();
  startAndWaitForWindow();
  WindowGeometry geometry;
  ASSERT_TRUE(readWindowGeometry(server, window, geometry));
  EXPECT_EQ(geometry.width, 640);
  EXPECT_EQ(geometry.height, 640);
  pause(500);
  EXPECT_EQ(programOutput(program),
            "default image size: 256 x 256.\ndefault subdivision level: 4.\n");
  EXPECT_EQ(programErrors(program), "");
  EXPECT_TRUE(watcherSawWindowCreated());

}

TEST_F(Viewer, MissingSceneFileEndsBeforeAnyWindow) {
  startWatcher();
  start();
  ASSERT_TRUE(waitForExit(program, kExitSeconds));
  EXPECT_EQ(program.exitCode, 1);
  EXPECT_EQ(programErrors(program), "file not found!\n");
  EXPECT_EQ(programOutput(program), "");
  EXPECT_FALSE(watcherSawWindowCreated());
}

TEST_F(Viewer, MalformedSceneEndsWithOneLineBeforeAnyWindow) {
  static const struct {
    const char* name;
    const char* text;
    const char* message;
  } kCases[] = {
      {"level too high", "9 1 0\n", "level L: 9 outside 0..8"},
      {"short grid", "0 1 0 1 2 3\n", "patch 0 first grid number 4 of 9: file ends early, "
                                       "expected a real number"},
      {"one key", "0 0 0 1 1 0 0 0 0\n", "key count K: 1 below 2"},
      {"corner out of range",
       "0 1 0  0 0 0 1 0 0 0 1 0  0 0 0 1 0 0 0 1 0  3 2  0 1  0 0 0 1 0 0 0 1 0 "
       " 0 0 0 1 0 0 0 1 0  0 1 3\n",
       "patch 0 corner 2: index 3 outside 0..2"},
  };
  startWatcher();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeTextFile(workDir + "/veti.prl", c.text));
    start();
    ASSERT_TRUE(waitForExit(program, kExitSeconds));
    EXPECT_EQ(program.exitCode, 1);
    EXPECT_EQ(programErrors(program), std::string("scene: veti.prl: ") + c.message + "\n");
    EXPECT_EQ(programOutput(program), "");
  }
  EXPECT_FALSE(watcherSawWindowCreated());
}

TEST_F(Viewer, ScenePathFromTheCommandLine) {
  writeScene("pyramid.prl", 1);
  startAndWaitForWindow({"pyramid.prl"});
  stopProgram(program);

  start({"absent.prl"});
  ASSERT_TRUE(waitForExit(program, kExitSeconds));
  EXPECT_EQ(program.exitCode, 1);
  EXPECT_EQ(programErrors(program), "file not found!\n");
}

TEST_F(Viewer, HelpAndBadOptions) {
  start({"--help"});
  ASSERT_TRUE(waitForExit(program, kExitSeconds));
  EXPECT_EQ(program.exitCode, 0);
  EXPECT_EQ(programOutput(program), commandLineUsage(buildPath("prelune")));

  start({"--frobnicate"});
  ASSERT_TRUE(waitForExit(program, kExitSeconds));
  EXPECT_EQ(program.exitCode, 1);
  const std::string errors = programErrors(program);
  EXPECT_NE(errors.find("frobnicate"), std::string::npos);
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
  EXPECT_EQ(programOutput(program), "");
}

// A normal map that cannot be used ends the viewer after its window opens,
// with one line on standard output naming the file, and exit code 1.
TEST_F(Viewer, UnusableNormalMapEndsWithOneLineOnStandardOutput) {
  writeScene("veti.prl", 2);
  const std::string otherSize = makeTempDir("prelune-atlas");
  ASSERT_TRUE(writeAtlasPair(otherSize, 512));
  ASSERT_TRUE(writeAtlasPair(otherSize, 300));
  ASSERT_TRUE(writeHeaderOnlyTga(otherSize + "/indexed256.tga", 1, 256, 256, 8));
  const std::string expected256 = ", expected a 256 x 256 true-colour image of 24 or 32 bits";

  const struct {
    const char* name;
    const char* shellCommand;  // run in the working folder; OTHER is the folder above
    std::string expectedStart;
  } kCases[] = {
      {"missing start image", "rm venus256.tga", "ostavik: could not open \"venus256.tga\""},
      {"both missing names the start image", "rm venus256.tga tiger256.tga",
       "ostavik: could not open \"venus256.tga\""},
      {"missing end image", "rm tiger256.tga", "ostavik: could not open \"tiger256.tga\""},
      {"undecodable image", "printf 'not a picture, just some words of text' > tiger256.tga",
       "ostavik: could not decode \"tiger256.tga\""},
      {"end image of another size", "cp OTHER/tiger512.tga tiger256.tga",
       "ostavik: \"tiger256.tga\" is a 512 x 512 true-colour image of 24 bits" + expected256},
      {"pair of no atlas size", "cp OTHER/venus300.tga venus256.tga && "
                                "cp OTHER/tiger300.tga tiger256.tga",
       "ostavik: \"venus256.tga\" is a 300 x 300 true-colour image of 24 bits" + expected256},
      {"colour-indexed pair", "cp OTHER/indexed256.tga venus256.tga && "
                              "cp OTHER/indexed256.tga tiger256.tga",
       "ostavik: \"venus256.tga\" is a 256 x 256 colour-indexed image of 8 bits" +
           expected256},
      // Last: the directory stays in the image's place.
      {"directory in an image's place", "rm tiger256.tga && mkdir tiger256.tga",
       "ostavik: could not decode \"tiger256.tga\" (tga: tiger256.tga: is a directory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeAtlasPair(workDir, 256));
    std::string command = c.shellCommand;
    for (std::size_t other = command.find("OTHER"); other != std::string::npos;
         other = command.find("OTHER")) {
      command.replace(other, 5, otherSize);
    }
    ASSERT_EQ(std::system(("cd " + workDir + " && " + command).c_str()), 0);

    start();
    ASSERT_TRUE(waitForExit(program, kExitSeconds));
    EXPECT_EQ(program.exitCode, 1);
    const std::string output = programOutput(program);
    EXPECT_EQ(output.rfind(c.expectedStart, 0), 0u) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    EXPECT_EQ(output.find("default image size"), std::string::npos) << output;
    EXPECT_EQ(programErrors(program), "");
  }
}

// GLUT's own -geometry option puts the window where all of it is on the
// screen, so screenshots hold every pixel; glutInit takes it out of the
// command line before the viewer's own parsing sees it.
const std::vector<std::string> kOnScreen = {"-geometry", "+16+16"};

TEST_F(Viewer, MenuKeysAndDragChangeThePictureAndQEndsWithCodeZero) {
  writeScene("veti.prl", 4);
  startAndWaitForWindow(kOnScreen);
  WindowGeometry geometry;
  ASSERT_TRUE(readWindowGeometry(server, window, geometry));
  EXPECT_EQ(geometry.x, 16);
  EXPECT_EQ(geometry.width, 640);
  xdotool("mousemove --window " + window + " 600 600");
  const Screenshot normalMapped = settledShot();
  ASSERT_EQ(normalMapped.width, 640);
  EXPECT_EQ(normalMapped.rgb[0], 255);  // white background
  EXPECT_GT(countNonWhitePixels(normalMapped), 20000u);

  // "Normal mapping" off: light 0 and one normal per triangle.
  chooseMenuEntry(0);
  xdotool("mousemove --window " + window + " 600 600");
  const Screenshot lit = settledShot();
  EXPECT_GT(countDifferentPixels(normalMapped, lit), kChangedPixels);

  // Level 4 to level 3: the bulges get coarser.
  xdotool("key x");
  const Screenshot coarser = settledShot();
  EXPECT_GT(countDifferentPixels(lit, coarser), kChangedPixels);

  // A left-button drag turns the model.
  xdotool("mousemove --window " + window + " 200 320 mousedown 1 sleep 0.2 mousemove --window " +
          window + " 240 330 sleep 0.2 mousemove --window " + window +
          " 300 340 sleep 0.2 mouseup 1");
  const Screenshot turned = settledShot();
  EXPECT_GT(countDifferentPixels(coarser, turned), kChangedPixels);

  // Upper-case Q does nothing; q ends the program.
  xdotool("key shift+q");
  EXPECT_FALSE(waitForExit(program, 1));
  xdotool("key q");
  ASSERT_TRUE(waitForExit(program, kExitSeconds));
  EXPECT_EQ(program.exitCode, 0);
  EXPECT_EQ(programErrors(program), "");
}

// A scene whose finest level 3 is below the start-up level 4: the picture
// starts at level 3, 'z' leaves it, and every 'x' makes it coarser (the
// fixture's bumps vanish on the patch edges, so level 1 looks like 0).
TEST_F(Viewer, EveryCoarserKeyChangesThePictureOfAShallowScene) {
  writeScene("veti.prl", 3);
  startAndWaitForWindow(kOnScreen);
  chooseMenuEntry(0);  // "Normal mapping" off: one lit normal per triangle
  xdotool("mousemove --window " + window + " 600 600");
  const Screenshot finest = settledShot();
  xdotool("key z");
  const Screenshot stillFinest = settledShot();
  EXPECT_EQ(countDifferentPixels(finest, stillFinest), 0u);
  xdotool("key x");
  const Screenshot levelTwo = settledShot();
  EXPECT_GT(countDifferentPixels(stillFinest, levelTwo), kChangedPixels);
  xdotool("key x");
  const Screenshot levelOne = settledShot();
  EXPECT_GT(countDifferentPixels(levelTwo, levelOne), kChangedPixels);
}

TEST_F(Viewer, RightButtonMenuQuitEndsWithCodeZero) {
  writeScene("veti.prl", 2);
  startAndWaitForWindow(kOnScreen);
  chooseMenuEntry(7);
  ASSERT_TRUE(waitForExit(program, kExitSeconds));
  EXPECT_EQ(program.exitCode, 0);
}

// A session through every control, as a user might run it: morph, both
// level keys while it runs, all three sizes, normal mapping off and on,
// light rotation, paths with both interpolations, quit. The viewer keeps
// running throughout and ends with code 0 and nothing on standard error;
// in the sanitized build that also means no memory error and nothing of
// the program's own memory lost at exit.
TEST_F(Viewer, SessionThroughEveryControlEndsCleanly) {
  constexpr int kNormalMapping = 0;
  constexpr int kStartMorph = 2;
  constexpr int kStopMorph = 3;
  constexpr int kRotateLight = 4;
  constexpr int kShowPath = 5;
  constexpr int kInterpolation = 6;
  writeScene("veti.prl", 4);
  ASSERT_TRUE(writeAtlasPair(workDir, 1024));
  startAndWaitForWindow(kOnScreen);

  struct Step {
    const char* name;
    int mainEntry; // -1: none
    int sizeEntry; // -1: none
    const char* key; // nullptr: none
  };
  static const Step kSteps[] = {
      {"start morph", kStartMorph, -1, nullptr},
      {"finer level", -1, -1, "z"},
      {"coarser level", -1, -1, "x"},
      {"1024x1024", -1, 0, nullptr},
      {"512x512", -1, 1, nullptr},
      {"256x256", -1, 2, nullptr},
      {"normal mapping off", kNormalMapping, -1, nullptr},
      {"normal mapping on", kNormalMapping, -1, nullptr},
      {"rotate light", kRotateLight, -1, nullptr},
      {"show path, straight", kShowPath, -1, nullptr},
      {"morph again with the path", kStartMorph, -1, nullptr},
      {"piecewise interpolation", kInterpolation, -1, nullptr},
      {"morph again, piecewise", kStartMorph, -1, nullptr},
      {"stop morph", kStopMorph, -1, nullptr},
      {"light still", kRotateLight, -1, nullptr},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    if (step.mainEntry >= 0) chooseMenuEntry(step.mainEntry);
    if (step.sizeEntry >= 0) chooseSizeEntry(step.sizeEntry);
    if (step.key != nullptr) xdotool(std::string("key ") + step.key);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(waitForExit(program, 1)) << programOutput(program) << programErrors(program);
  }
  xdotool("mousemove --window " + window + " 600 600");
  EXPECT_GT(countNonWhitePixels(settledShot()), 20000u);

  xdotool("key q");
  ASSERT_TRUE(waitForExit(program, kExitSeconds));
  EXPECT_EQ(program.exitCode, 0);
  EXPECT_EQ(programOutput(program),
            std::string(kStartupImageSizeLine) + "\n" + kStartupLevelLine + "\n");
  EXPECT_EQ(programErrors(program), "");
}

// Each size entry reloads the images of its own size, read from the working
// directory when it is chosen: an image of that size that cannot be opened
// ends the viewer with one line on standard output and exit code 1.
TEST_F(Viewer, SizeMenuEntriesReloadTheImagesOfTheirSize) {
  writeScene("veti.prl", 2);
  static const struct {
    const char* name;
    int entry;                 // in the size menu, 0 for "1024x1024"
    const char* shellCommand;  // run in the working folder once the window is up
    const char* message;
  } kCases[] = {
      {"1024x1024 with no such images", 0, "true", "ostavik: could not open \"venus1024.tga\""},
      {"512x512 without its start image", 1, "rm venus512.tga",
       "ostavik: could not open \"venus512.tga\""},
      {"256x256 without its end image", 2, "rm tiger256.tga",
       "ostavik: could not open \"tiger256.tga\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeAtlasPair(workDir, 256));
    ASSERT_TRUE(writeAtlasPair(workDir, 512));
    startAndWaitForWindow(kOnScreen);
    ASSERT_EQ(std::system(("cd " + workDir + " && " + c.shellCommand).c_str()), 0);
    chooseSizeEntry(c.entry);
    ASSERT_TRUE(waitForExit(program, kExitSeconds));
    EXPECT_EQ(program.exitCode, 1);
    EXPECT_EQ(programOutput(program), std::string(kStartupImageSizeLine) + "\n" +
                                          kStartupLevelLine + "\n" + c.message + "\n");
    EXPECT_EQ(programErrors(program), "");
  }
}

// Choosing a size with both images present keeps the viewer running;
// choosing the same size again reads its images again.
TEST_F(Viewer, SizeMenuReloadsEvenTheSizeInUse) {
  writeScene("veti.prl", 2);
  startAndWaitForWindow(kOnScreen);
  chooseSizeEntry(1);
  EXPECT_FALSE(waitForExit(program, 2));
  xdotool("mousemove --window " + window + " 600 600");
  const Screenshot reloaded = settledShot();
  EXPECT_GT(countNonWhitePixels(reloaded), 20000u);

  ASSERT_EQ(std::system(("rm " + workDir + "/tiger512.tga").c_str()), 0);
  chooseSizeEntry(1);
  ASSERT_TRUE(waitForExit(program, kExitSeconds));
  EXPECT_EQ(program.exitCode, 1);
  EXPECT_EQ(programOutput(program), std::string(kStartupImageSizeLine) + "\n" +
                                        kStartupLevelLine +
                                        "\nostavik: could not open \"tiger512.tga\"\n");
  EXPECT_EQ(programErrors(program), "");
}

}  // namespace
