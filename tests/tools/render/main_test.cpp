// prelune-render as a program: exit codes, messages and what it writes.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "image/tga.h"
#include "tests/support/run_program.h"
#include "tests/support/tga_files.h"
#include "tests/tools/render/obj_surface.h"
#include "tests/tools/render/png_reader.h"
#include "tests/tools/render/render_scene_fixture.h"
#include "tools/render/contact_sheet.h"

namespace {

constexpr int kEdge = 160; // frame width and height of the tests
constexpr int kPairEdge = 96; // the same for runs compared with each other
constexpr std::uint8_t kWhite = 255;

ProgramRun runRender(const std::vector<std::string>& arguments, const std::string& workDir) {
  std::vector<std::string> argv = {buildPath("prelune-render")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, workDir);
}

bool isWhite(const Picture& picture, int x, int y) {
  const std::uint8_t* p =
      picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * kPictureChannels;
  return p[0] == kWhite && p[1] == kWhite && p[2] == kWhite;
}

// Pixels of picture inside [low, high] on both axes that are white, and
// pixels outside [low - margin, high + margin] that are not.
struct AreaCheck {
  int whiteInside = 0;
  int colouredOutside = 0;
};

AreaCheck checkArea(const Picture& picture, int low, int high, int margin) {
  AreaCheck check;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const bool inside = x >= low && x <= high && y >= low && y <= high;
      const bool outside = x < low - margin || x > high + margin || y < low - margin ||
                           y > high + margin;
      if (inside && isWhite(picture, x, y)) ++check.whiteInside;
      if (outside && !isWhite(picture, x, y)) ++check.colouredOutside;
    }
  }
  return check;
}

int countColouredInRow(const Picture& picture, int y) {
  int count = 0;
  for (int x = 0; x < picture.width; ++x) count += isWhite(picture, x, y) ? 0 : 1;
  return count;
}

class RenderProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeTempDir("render-program");
    writeRenderFixture(dir_);
    out_ = makeTempDir("render-out");
  }

  Picture readFrame(const std::string& name) {
    Picture picture;
    EXPECT_TRUE(readPngAsRgb(out_ + "/" + name, picture)) << name;
    return picture;
  }

  std::string dir_;
  std::string out_;
};

TEST_F(RenderProgram, BadCommandLinesExitWithOneLineOnStandardError) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message; // the whole line after "prelune-render: "
  };
  const std::string missing = out_ + "/no-such-folder";
  const std::vector<Case> cases = {
      {"unknown option", {"--frobnicate"}, "unknown option \"--frobnicate\""},
      {"bad size", {"--size", "300", "--obj", "a.obj"},
       "--size: \"300\" is not one of 256, 512, 1024"},
      {"t out of range", {"--t", "2", "--obj", "a.obj"},
       "--t: \"2\" is not a morph parameter in 0..1"},
      {"nothing to do", {"--data", "."},
       "nothing to do: give --out, --sheet, --video, --obj, --gltf, --cycle or --bench"},
      {"missing folder", {"--data", missing, "--obj", "a.obj"},
       "data folder \"" + missing + "\" not found"},
      {"folder without scene", {"--data", out_, "--obj", "a.obj"},
       "scene: " + out_ + "/veti.prl: cannot open (No such file or directory)"},
      {"file as data folder", {"--data", dir_ + "/veti.prl", "--obj", "a.obj"},
       "data folder \"" + dir_ + "/veti.prl\" is not a folder"},
      {"level above the scene", {"--data", dir_, "--level", "3", "--obj", "a.obj"},
       "--level: 3 is above the scene's finest level 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = runRender(c.arguments, out_);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, std::string("prelune-render: ") + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(RenderProgram, MissingOrDirectoryAtlasImageIsNamedBeforeAnyDrawing) {
  const std::string image = dir_ + "/tiger512.tga";
  struct Case {
    const char* name;
    bool makeDirectory; // a directory in the image's place, else nothing
    std::string message;
  };
  const Case kCases[] = {
      {"missing", false, "ostavik: could not open \"" + image + "\""},
      {"directory", true,
       "ostavik: could not decode \"" + image + "\" (tga: " + image + ": " +
           kTgaReasonDirectory + ")"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::remove(image.c_str());
    if (c.makeDirectory) {
      ASSERT_EQ(mkdir(image.c_str(), 0755), 0);
    }
    const ProgramRun run =
        runRender({"--data", dir_, "--size", "512", "--out", out_ + "/f.png"}, out_);
    std::remove(image.c_str());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "prelune-render: " + c.message + "\n");
    std::FILE* file = std::fopen((out_ + "/f.png").c_str(), "rb");
    EXPECT_EQ(file, nullptr);
    if (file != nullptr) std::fclose(file);
  }
}

TEST_F(RenderProgram, UnusableAtlasPairIsNamedOnStandardErrorBeforeAnyDrawing) {
  enum class Broken {
    kTruncated,  // cut to 100 bytes
    kSize512,    // a 512-texel image
    kSize300,    // a 300-texel image
    kIndexed,    // the header of a colour-indexed image of the right size
    kHuge,       // the header of a 16384 x 16384 image (refused unread)
  };
  struct Case {
    const char* name;
    const char* size;
    const char* brokenFile;  // replaced before the run
    Broken broken;
    std::string message;     // the start of the line after "prelune-render: "
  };
  const std::string venus = dir_ + "/venus256.tga";
  const std::string tiger = dir_ + "/tiger256.tga";
  const std::string tiger1024 = dir_ + "/tiger1024.tga";
  const std::string expected256 = ", expected a 256 x 256 true-colour image of 24 or 32 bits";
  const std::vector<Case> cases = {
      {"start image does not decode", "256", "venus256.tga", Broken::kTruncated,
       "ostavik: could not decode \"" + venus + "\" (tga: " + venus +
           ": file too short for the pixel block"},
      {"end image of another size", "256", "tiger256.tga", Broken::kSize512,
       "ostavik: \"" + tiger + "\" is a 512 x 512 true-colour image of 24 bits" + expected256},
      {"start image of no atlas size", "256", "venus256.tga", Broken::kSize300,
       "ostavik: \"" + venus + "\" is a 300 x 300 true-colour image of 24 bits" + expected256},
      {"colour-indexed image", "256", "tiger256.tga", Broken::kIndexed,
       "ostavik: \"" + tiger + "\" is a 256 x 256 colour-indexed image of 8 bits" + expected256},
      {"huge image", "256", "venus256.tga", Broken::kHuge,
       "ostavik: \"" + venus + "\" is a 16384 x 16384 true-colour image of 24 bits" +
           expected256},
      {"chosen size does not decode", "1024", "tiger1024.tga", Broken::kTruncated,
       "ostavik: could not decode \"" + tiger1024 + "\" (tga: " + tiger1024 +
           ": file too short for the pixel block"},
  };
  const std::uint8_t red[3] = {0, 0, 255};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeRenderFixture(dir_);
    const std::string broken = dir_ + "/" + c.brokenFile;
    switch (c.broken) {
      case Broken::kTruncated: std::filesystem::resize_file(broken, 100); break;
      case Broken::kSize512: writeSolidTga(broken, 512, red); break;
      case Broken::kSize300: writeSolidTga(broken, 300, red); break;
      case Broken::kIndexed: ASSERT_TRUE(writeHeaderOnlyTga(broken, 1, 256, 256, 8)); break;
      case Broken::kHuge: ASSERT_TRUE(writeHeaderOnlyTga(broken, 10, 16384, 16384, 24)); break;
    }
    const ProgramRun run =
        runRender({"--data", dir_, "--size", c.size, "--out", out_ + "/f.png"}, out_);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("prelune-render: " + c.message, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_FALSE(std::filesystem::exists(out_ + "/f.png"));
  }
}

TEST_F(RenderProgram, HelpExitsZero) {
  const ProgramRun run = runRender({"--help"}, out_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("--sheet"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST_F(RenderProgram, FramesShowTheSurfaceWhereItShouldBe) {
  const std::string size = std::to_string(kEdge);
  const ProgramRun run =
      runRender({"--data", dir_, "--t", "0,1", "--no-normal-map", "--width", size, "--height",
                 size, "--out", "f%d.png"},
                out_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // The square of half edge a, scaled by 1.5, seen 6 units away through a
  // 22 degree field: a * 1.5 / (6 tan 11 deg) of the half frame.
  struct Case {
    const char* file;
    double halfEdge;
  };
  static const Case kCases[] = {{"f0.png", kStartHalfEdge}, {"f1.png", kEndHalfEdge}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const Picture frame = readFrame(c.file);
    ASSERT_EQ(frame.width, kEdge);
    ASSERT_EQ(frame.height, kEdge);
    const double halfPixels = c.halfEdge * 1.5 / (6.0 * std::tan(11.0 * M_PI / 180.0)) * kEdge / 2;
    const int low = static_cast<int>(kEdge / 2 - halfPixels) + 4;
    const int high = static_cast<int>(kEdge / 2 + halfPixels) - 4;
    const AreaCheck check = checkArea(frame, low, high, 8);
    EXPECT_EQ(check.whiteInside, 0);
    EXPECT_EQ(check.colouredOutside, 0);
  }
  EXPECT_NE(readFrame("f0.png").pixels, readFrame("f1.png").pixels);
}

// Pairs of runs over the same data: a setting that must change the
// picture (or a second way to the same frame that must not). Both sides
// show the surface at the centre.
TEST_F(RenderProgram, SettingsChangeThePictureOnlyWhereTheyShould) {
  struct Side {
    std::vector<std::string> arguments;
    const char* file;
  };
  struct Case {
    const char* name;
    Side first;
    Side second;
    bool same;
  };
  // At t = 0.5 the Bezier mode puts control vertices 11 and 12 (two
  // corners of patch 0) at key 1, away from the straight path; the path
  // display adds their routes. A still frame at t shows the atlas blended
  // at t, as the running morph does: its last frame (t clamped to 1) and
  // the still frame at 1 agree, and its first differs.
  const Case cases[] = {
      {"normal mapping", {{"--t", "0.5", "--no-normal-map", "--out", "plain.png"}, "plain.png"},
       {{"--t", "0.5", "--out", "mapped.png"}, "mapped.png"}, false},
      {"interpolation mode", {{"--t", "0.5", "--out", "straight.png"}, "straight.png"},
       {{"--t", "0.5", "--bezier", "--out", "bezier.png"}, "bezier.png"}, false},
      {"path display", {{"--t", "0.5", "--bezier", "--out", "bezier.png"}, "bezier.png"},
       {{"--t", "0.5", "--bezier", "--path", "--out", "path.png"}, "path.png"}, false},
      {"still frame and running morph", {{"--t", "1", "--out", "still.png"}, "still.png"},
       {{"--frames", "101", "--out", "m%d.png"}, "m100.png"}, true},
      {"start and end of the morph", {{"--frames", "101", "--out", "m%d.png"}, "m0.png"},
       {{"--frames", "101", "--out", "m%d.png"}, "m100.png"}, false},
  };
  const std::string size = std::to_string(kPairEdge);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Side* side : {&c.first, &c.second}) {
      std::vector<std::string> arguments = {"--data", dir_, "--width", size, "--height", size};
      arguments.insert(arguments.end(), side->arguments.begin(), side->arguments.end());
      const ProgramRun run = runRender(arguments, out_);
      ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const Picture first = readFrame(c.first.file);
    const Picture second = readFrame(c.second.file);
    EXPECT_EQ(first.pixels == second.pixels, c.same);
    EXPECT_FALSE(isWhite(first, kPairEdge / 2, kPairEdge / 2));
    EXPECT_FALSE(isWhite(second, kPairEdge / 2, kPairEdge / 2));
  }
}

// The grey the pass programme makes of an atlas texel (bytes R, G, B) lit
// from angle a about y, the light 100 units out, so that the cube map gives
// the direction L = (sin a, 0, cos a), stored as bytes 127 v + 128. The
// programme expands both (2 byte / 255 - 1), makes N.L, and scales it by
// s = 8 Lz held to [0, 1]; the second drawing changes nothing. So the grey
// is 255 s max(0, N.L).
int computePassGrey(const std::uint8_t rgb[3], double angle) {
  const auto expand = [](double byte) { return 2.0 * byte / 255.0 - 1.0; };
  const double light[3] = {std::sin(angle), 0.0, std::cos(angle)};
  double dot = 0.0;
  for (int i = 0; i < 3; ++i) dot += expand(rgb[i]) * expand(std::trunc(127.0 * light[i] + 128.0));
  const double fade = std::min(std::max(8.0 * expand(std::trunc(127.0 * light[2] + 128.0)), 0.0), 1.0);
  return static_cast<int>(std::lround(255.0 * fade * std::max(0.0, dot)));
}

// The cube map's 32-texel faces are filtered, and every step rounds to
// bytes.
constexpr int kPassGreyTolerance = 3;

// A pixel (column, row from the top) and the atlas texel under it.
struct LitPixel {
  int x;
  int y;
  const std::uint8_t* rgb;
};

// Renders the fixture at t = 0 lit from `angle` and checks the grey at each
// of `pixels` against computePassGrey of its texel.
void expectLitPixels(const std::string& dataDir, const std::string& outDir, double angle,
                     const std::vector<LitPixel>& pixels) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", angle);
  const std::string size = std::to_string(kEdge);
  const ProgramRun run = runRender({"--data", dataDir, "--t", "0", "--light-angle", text, "--width",
                                    size, "--height", size, "--out", "lit.png"},
                                   outDir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Picture frame;
  ASSERT_TRUE(readPngAsRgb(outDir + "/lit.png", frame));
  for (const LitPixel& pixel : pixels) {
    SCOPED_TRACE(testing::Message() << "pixel " << pixel.x << ", " << pixel.y);
    const int expected = computePassGrey(pixel.rgb, angle);
    const std::uint8_t* p =
        frame.pixels.data() + (static_cast<std::size_t>(pixel.y) * frame.width + pixel.x) * kPictureChannels;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], expected, kPassGreyTolerance) << "channel " << k;
  }
}

// The centre of the frame at t = 0 shows the origin of the square, flat
// there (the patches' shared edge carries no bump), with the venus atlas
// alone: every texel the normal (0.6, 0, 0.8) as bytes R 204, G 128, B 229.
TEST_F(RenderProgram, NormalMappedPixelIsTheCombinersOfTheAtlasTexelAndLight) {
  static const std::uint8_t kVenusTexel[3] = {204, 128, 229};
  struct Case {
    const char* name;
    double angle;  // radians
  };
  static const Case kCases[] = {
      {"light straight ahead", 0.0},   {"light along the normal", std::atan2(0.6, 0.8)},
      {"light from the other side", -std::atan2(0.6, 0.8)}, {"light low", 1.4},
      {"light grazing, faded", 1.52},  {"light behind the normal", -1.3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    expectLitPixels(dir_, out_, c.angle, {{kEdge / 2, kEdge / 2, kVenusTexel}});
  }
}

// Each patch shows the texels of its own tile: the venus atlases hold
// (0.6, 0, 0.8) in patch 0's tile, (0, 0.6, 0.8) in patch 1's and
// (-0.6, 0, 0.8) everywhere else. The square's point (-a/2, -a/2) lies
// inside patch 0 (the lower left half) and (a/2, a/2) inside patch 1; at
// t = 0 (a = 0.4, scaled by 1.5, 6 units away through a 22 degree field)
// they are about 20.6 pixels from the centre.
TEST_F(RenderProgram, EachPatchIsLitFromTheTexelsOfItsOwnTile) {
  static const std::uint8_t kTileTexels[2][3] = {{204, 128, 229}, {128, 204, 229}};
  static const std::uint8_t kOtherTexel[3] = {51, 128, 229};
  const std::uint8_t tiles[2][3] = {{kTileTexels[0][2], kTileTexels[0][1], kTileTexels[0][0]},
                                    {kTileTexels[1][2], kTileTexels[1][1], kTileTexels[1][0]}};
  const std::uint8_t other[3] = {kOtherTexel[2], kOtherTexel[1], kOtherTexel[0]};
  for (int size : {256, 512, 1024}) {
    writePatchTileTga(dir_ + "/venus" + std::to_string(size) + ".tga", size, tiles, other);
  }
  const int offset = static_cast<int>(std::lround(
      0.5 * kStartHalfEdge * 1.5 / (6.0 * std::tan(11.0 * M_PI / 180.0)) * kEdge / 2));
  const int low = kEdge / 2 - offset, high = kEdge / 2 + offset;  // rows counted from the top
  for (double angle : {0.6, -0.9}) {
    SCOPED_TRACE(angle);
    expectLitPixels(dir_, out_, angle, {{low, high, kTileTexels[0]}, {high, low, kTileTexels[1]}});
  }
}

TEST_F(RenderProgram, PicturesAreWrittenTopRowFirst) {
  // Tilting the top of the square towards the camera makes its top edge
  // wider on screen than its bottom edge.
  const std::string size = std::to_string(kEdge);
  const ProgramRun run = runRender({"--data", dir_, "--no-normal-map", "--rotate", "0,50",
                                    "--width", size, "--height", size, "--out", "tilt.png"},
                                   out_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture frame = readFrame("tilt.png");
  int top = 0;
  while (top < frame.height && countColouredInRow(frame, top) == 0) ++top;
  int bottom = frame.height - 1;
  while (bottom > top && countColouredInRow(frame, bottom) == 0) --bottom;
  ASSERT_LT(top + 10, bottom);
  EXPECT_GT(countColouredInRow(frame, top + 3), countColouredInRow(frame, bottom - 3) + 5);
}

TEST_F(RenderProgram, RunningMorphFillsAContactSheet) {
  const ProgramRun run = runRender({"--data", dir_, "--frames", "3", "--width", "64", "--height",
                                    "64", "--sheet", "sheet.png", "--out", "m{t}.png"},
                                   out_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture sheet = readFrame("sheet.png");
  const SheetLayout layout = computeSheetLayout(3, 64, 64);
  EXPECT_EQ(sheet.width, layout.sheetWidth);
  EXPECT_EQ(sheet.height, layout.sheetHeight);
  // The morph clock steps 0.01 per frame from "Start Morph".
  struct Frame {
    const char* name;
    int index;
  };
  static const Frame kFrames[] = {{"m0.png", 0}, {"m0.01.png", 1}, {"m0.02.png", 2}};
  for (const Frame& f : kFrames) {
    SCOPED_TRACE(f.name);
    const Picture frame = readFrame(f.name);
    EXPECT_EQ(frame.width, 64);
    int x = 0;
    int y = 0;
    locateThumbnail(layout, f.index, x, y);
    for (int row = 0; row < frame.height; ++row) {
      for (int col = 0; col < frame.width; ++col) {
        const std::size_t at = (static_cast<std::size_t>(row) * frame.width + col) * 3;
        const std::size_t sheetAt =
            (static_cast<std::size_t>(y + row) * sheet.width + x + col) * 3;
        ASSERT_EQ(frame.pixels[at], sheet.pixels[sheetAt]) << col << "," << row;
      }
    }
  }
}

// --cycle: the morph starts again every N frames with the next atlas size;
// one line at every start and after the last frame, no GL error.
TEST_F(RenderProgram, CycleRestartsTheMorphWithTheNextAtlasSize) {
  const ProgramRun run = runRender({"--data", dir_, "--frames", "8", "--cycle", "3", "--width", "32",
                                    "--height", "32", "--out", "c{t}_%d.png"},
                                   out_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::regex lines(
      "frame 0: atlas 256, resident [1-9][0-9]* kB\n"
      "frame 3: atlas 512, resident [1-9][0-9]* kB\n"
      "frame 6: atlas 1024, resident [1-9][0-9]* kB\n"
      "frame 8 \\(end\\): atlas 1024, resident [1-9][0-9]* kB\n");
  EXPECT_TRUE(std::regex_match(run.out, lines)) << run.out;
  static const char* const kFrames[] = {"c0_0.png",    "c0.01_1.png", "c0.02_2.png", "c0_3.png",
                                        "c0.01_4.png", "c0.02_5.png", "c0_6.png",    "c0.01_7.png"};
  for (const char* name : kFrames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readFrame(name).width, 32);
  }
}

TEST_F(RenderProgram, ObjAloneNeedsNoDrawingAndUsesTheFirstT) {
  const ProgramRun run =
      runRender({"--data", dir_, "--t", "0.3,0.9", "--level", "1", "--obj", "s.obj"}, out_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const ObjSurface surface = readObjSurface(out_ + "/s.obj");
  ASSERT_EQ(surface.vertices.size(),
            static_cast<std::size_t>(kFixturePatchCount * kFixtureVerticesPerPatch));
  const std::vector<std::vector<Vec3d>> expected = evaluateFixtureByHand(0.3);
  for (int i = 0; i < kFixtureVerticesPerPatch; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(surface.vertices[kFixtureVerticesPerPatch + i].z, expected[1][i].z, 1e-12);
  }
  EXPECT_EQ(surface.faces.size(), 8u);
}

TEST_F(RenderProgram, BenchPrintsEverySetting) {
  const ProgramRun run = runRender({"--data", dir_, "--bench", "--bench-frames", "2", "--width",
                                    "64", "--height", "64"},
                                   out_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Data rows start with the drawn level; the fixture's finest is 2, so
  // both level settings draw level 2 with 2 x 16 triangles.
  int rows = 0;
  std::size_t start = 0;
  while (start < run.out.size()) {
    std::size_t end = run.out.find('\n', start);
    const std::string line = run.out.substr(start, end - start);
    start = end == std::string::npos ? run.out.size() : end + 1;
    int level = 0;
    char nmap[8];
    int atlasSize = 0;
    long triangles = 0;
    if (std::sscanf(line.c_str(), "%d %7s %d %ld", &level, nmap, &atlasSize, &triangles) != 4) {
      continue;
    }
    SCOPED_TRACE(line);
    ++rows;
    EXPECT_EQ(level, 2);
    EXPECT_EQ(triangles, 32);
    EXPECT_TRUE(atlasSize == 256 || atlasSize == 1024);
    // The last column counts GL errors.
    EXPECT_EQ(line.substr(line.find_last_of(' ') + 1), "0");
    // level nmap atlas tris fps frame rebuild blend upload draw floor
    // x-floor tfloor x-tfloor compiles errors: the textured floor and the
    // frame's ratio to it for normal mapping, "-" without.
    std::istringstream cells(line);
    std::vector<std::string> cell;
    for (std::string value; cells >> value;) cell.push_back(value);
    ASSERT_EQ(cell.size(), 16u);
    const std::string nmapState = nmap;
    if (nmapState == "on") {
      const double frame = std::stod(cell[5]);
      const double texturedFloor = std::stod(cell[12]);
      EXPECT_GT(texturedFloor, 0.0);
      // Both cells are rounded to three decimals.
      EXPECT_NEAR(std::stod(cell[13]), frame / texturedFloor, 0.02 * frame / texturedFloor);
    } else {
      EXPECT_EQ(cell[12], "-");
      EXPECT_EQ(cell[13], "-");
    }
  }
  EXPECT_EQ(rows, 8);
  EXPECT_NE(run.out.find(" floor x floor    tfloor x tfloor "), std::string::npos) << run.out;
}

}  // namespace
