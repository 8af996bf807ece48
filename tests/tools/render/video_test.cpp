// prelune-render --video: the clip holds the frames --out writes for the
// same options, at the rate and length asked for, read back with ffprobe
// and ffmpeg; failures leave one line and no file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/tools/render/png_reader.h"
#include "tests/tools/render/render_scene_fixture.h"
#include "tests/video/clip_reader.h"
#include "video/encoder_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutSeconds = 300;  // encoding on a loaded machine
constexpr int kFrames = 9;
constexpr int kEdge = 64;
// With a peak of 255, 40 dB is a mean squared error of about 6.5 per byte.
constexpr double kMinVideoPsnr = 40.0;
constexpr double kGifErrorOverNearest = 3.0;
constexpr int kDitherBlock = 4;
constexpr int kGifColours = 256;
// Slightly above one hundredth of a second, the unit of GIF frame delays.
constexpr double kDurationTolerance = 0.011;
constexpr int kViewerMorphFrames = 101;

// The program path becomes argv[0] and the test's arguments follow. extraEnv takes NAME=value
// entries, which the failure test uses to replace PATH and so decide which ffmpeg is found.
ProgramRun runRender(const std::vector<std::string>& arguments, const std::string& workDir,
                     const std::vector<std::string>& extraEnv = {}) {
  std::vector<std::string> argv = {buildPath("prelune-render")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, workDir, extraEnv, kTimeoutSeconds);
}

// Sorted because a directory iterator gives no fixed order; without it two listings of an
// unchanged folder might not compare equal.
std::vector<std::string> listFolder(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Cuts the top left width by height pixels out of a frame whose rows hold storedWidth pixels. The
// mp4 case keeps 65 of 66 columns and 63 of 64 rows. width and height must not exceed the stored
// size, or the copy runs into the next row or past the end.
std::vector<std::uint8_t> cropFrame(const std::vector<std::uint8_t>& stored, int storedWidth,
                                    int width, int height) {
  std::vector<std::uint8_t> cropped;
  for (int y = 0; y < height; ++y) {
    const auto row =
        stored.begin() + static_cast<std::ptrdiff_t>(y) * storedWidth * kPictureChannels;
    cropped.insert(cropped.end(), row, row + width * kPictureChannels);
  }
  return cropped;
}

// Every picture option besides the size, so the clip is checked against
// PNGs of the same settings: level, normal map, atlas, light, turn, the
// paths (coloured lines beside the grey shading) and the Bezier mode.
std::vector<std::string> pictureOptions(const std::string& dataDir) {
  // Callers append the picture size, the frame count and the target. Level 1 lies below the
  // fixture's level 2, and 512 is one of the atlas sizes writeRenderFixture writes.
  return {"--data",        dataDir, "--level",  "1",      "--size", "512",
          "--light-angle", "0.6",   "--rotate", "20,-10", "--path", "--bezier"};
}

class RenderVideo : public ::testing::Test {
 protected:
  // Input and output live in separate folders, so listFolder(out_) shows just what a test or the
  // program put there.
  void SetUp() override {
    dir_ = makeTempDir("render-video");
    writeRenderFixture(dir_);
    out_ = makeTempDir("render-video-out");
  }

  // The PNGs of `frames` running-morph frames of width x height.
  std::vector<Picture> drawPngs(int width, int height, int frames,
                                const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = pictureOptions(dir_);
    for (const std::string& argument :
         {std::string("--width"), std::to_string(width), std::string("--height"),
          std::to_string(height), std::string("--frames"), std::to_string(frames),
          std::string("--out"), out_ + "/png%03d.png"}) {
      arguments.push_back(argument);
    }
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ProgramRun run = runRender(arguments, out_);
    // gtest's ASSERT macros cannot be used in a function that returns a value. After a failed run
    // the loop below still collects what it can, and the callers stop on the number of pictures.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<Picture> pictures;
    // Reads on until the first missing or unreadable number, so surplus frames are counted too.
    // Files stay in out_ between calls: a second call in a test must ask for at least as many
    // frames as the first, or leftovers are counted.
    for (int frame = 0;; ++frame) {
      char name[32];
      std::snprintf(name, sizeof name, "/png%03d.png", frame);
      Picture picture;
      if (!readPngAsRgb(out_ + name, picture)) break;
      pictures.push_back(picture);
    }
    return pictures;
  }

  std::string dir_;
  std::string out_;
};

// One container format with the size requested and the size expected in the file. They differ for
// mp4, where both sides are rounded up to even numbers: 65 by 63 becomes 66 by 64.
struct FormatCase {
  const char* name;
  const char* extension;
  const char* codec;
  int width, height;              // asked for
  int storedWidth, storedHeight;  // in the file
};

TEST_F(RenderVideo, ClipHoldsThePngFramesAtTheAskedRate) {
  const FormatCase kCases[] = {
      {"mp4, odd size made even", ".mp4", "h264", kEdge + 1, kEdge - 1, kEdge + 2, kEdge},
      {"webm", ".webm", "vp9", kEdge, kEdge, kEdge, kEdge},
      {"gif, odd size kept", ".gif", "gif", kEdge + 1, kEdge - 1, kEdge + 1, kEdge - 1},
  };
  constexpr int kFrameRate = 25;  // a whole number of hundredths a frame for GIF
  for (const FormatCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Picture> pngs = drawPngs(c.width, c.height, kFrames);
    ASSERT_EQ(pngs.size(), static_cast<std::size_t>(kFrames));

    const std::string clip = out_ + "/morph" + c.extension;
    std::vector<std::string> arguments = pictureOptions(dir_);
    for (const std::string& argument :
         {std::string("--width"), std::to_string(c.width), std::string("--height"),
          std::to_string(c.height), std::string("--frames"), std::to_string(kFrames),
          std::string("--fps"), std::to_string(kFrameRate), std::string("--video"), clip}) {
      arguments.push_back(argument);
    }
    const ProgramRun run = runRender(arguments, out_);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    ClipInfo info;
    std::string error;
    ASSERT_TRUE(probeClip(clip, info, error)) << error;
    EXPECT_EQ(info.codec, c.codec);
    EXPECT_EQ(info.width, c.storedWidth);
    EXPECT_EQ(info.height, c.storedHeight);
    EXPECT_EQ(info.frameCount, kFrames);
    EXPECT_DOUBLE_EQ(info.frameRate, kFrameRate);
    EXPECT_NEAR(info.duration, static_cast<double>(kFrames) / kFrameRate, kDurationTolerance);

    std::vector<std::vector<std::uint8_t>> frames;
    // Frames are split by their stored size, 66 * 64 * 3 = 12672 bytes for mp4; the padding is
    // cropped afterwards.
    ASSERT_TRUE(decodeClipFrames(
        clip, static_cast<std::size_t>(c.storedWidth) * c.storedHeight * kPictureChannels, frames,
        error))
        << error;
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    for (int frame : {0, kFrames / 2, kFrames - 1}) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const std::vector<std::uint8_t> decoded =
          cropFrame(frames[frame], c.storedWidth, c.width, c.height);
      const std::vector<std::uint8_t>& png = pngs[frame].pixels;
      if (std::string(c.codec) != "gif") {
        EXPECT_GE(computePsnr(decoded, png), kMinVideoPsnr);
        continue;
      }
      // Within what the clip's 256 colours allow: no worse per pixel than
      // a few times rounding every pixel to its nearest palette colour,
      // and local means at least as close as that rounding's.
      EXPECT_LE(countColours(decoded), kGifColours);
      // The yardstick for GIF: the PNG redrawn with the colours found in the decoded frame, so the
      // limits below follow the palette the encoder chose.
      const std::vector<std::uint8_t> rounded = mapToNearestColours(png, decoded);
      EXPECT_LE(computeMeanSquaredError(decoded, png),
                kGifErrorOverNearest * computeMeanSquaredError(rounded, png));
      // Dithering raises the error of single pixels but keeps the average of a small block near
      // the source. That is why the pixel error gets a factor of 3 and the mean over 4 by 4 blocks
      // gets none.
      EXPECT_LE(computeBlockMeanError(decoded, png, c.width, c.height, kDitherBlock),
                computeBlockMeanError(rounded, png, c.width, c.height, kDitherBlock));
    }
  }
}

TEST_F(RenderVideo, WithoutFramesOrRateTheClipIsTheViewersWholeMorph) {
  struct Case {
    const char* extension;
    double frameRate;
  };
  // GIF delays are whole hundredths of a second. 60 frames a second would need 1.67 hundredths,
  // while 50 needs exactly 2.
  const Case kCases[] = {{".mp4", 60.0}, {".gif", 50.0}};
  constexpr int kSmallEdge = 32;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.extension);
    const std::string clip = out_ + "/whole" + c.extension;
    const ProgramRun run = runRender({"--data", dir_, "--width", std::to_string(kSmallEdge),
                                      "--height", std::to_string(kSmallEdge), "--video", clip},
                                     out_);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ClipInfo info;
    std::string error;
    ASSERT_TRUE(probeClip(clip, info, error)) << error;
    EXPECT_EQ(info.frameCount, kViewerMorphFrames);
    EXPECT_DOUBLE_EQ(info.frameRate, c.frameRate);
    EXPECT_NEAR(info.duration, kViewerMorphFrames / c.frameRate, kDurationTolerance);
  }
}

TEST_F(RenderVideo, LoopClipRunsBackSymmetricallyWithoutRepeatingTheEnds) {
  constexpr int kForward = 6;
  // 6 frames forward and 4 back give 10: the steps are 0 to 5, then 4 down to 1.
  constexpr int kLoopFrames = 2 * kForward - 2;
  const std::vector<Picture> pngs = drawPngs(kEdge, kEdge, kForward);
  ASSERT_EQ(pngs.size(), static_cast<std::size_t>(kForward));
  struct Case {
    const char* extension;
    bool matchesPngs;  // a video codec: each frame within kMinVideoPsnr of its PNG
  };
  for (const Case c : {Case{".gif", false}, Case{".mp4", true}}) {
    const char* extension = c.extension;
    SCOPED_TRACE(extension);
    const std::string clip = out_ + "/loop" + extension;
    std::vector<std::string> arguments = pictureOptions(dir_);
    for (const std::string& argument :
         {std::string("--width"), std::to_string(kEdge), std::string("--height"),
          std::to_string(kEdge), std::string("--frames"), std::to_string(kForward),
          std::string("--loop"), std::string("--video"), clip}) {
      arguments.push_back(argument);
    }
    const ProgramRun run = runRender(arguments, out_);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::vector<std::uint8_t>> frames;
    std::string error;
    ASSERT_TRUE(decodeClipFrames(clip, static_cast<std::size_t>(kEdge) * kEdge * kPictureChannels,
                                 frames, error))
        << error;
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kLoopFrames));
    // Frame k and frame 2n - 2 - k show the same t; the way back is the
    // PNGs backwards. Played over and over, 0 and the end come once each.
    for (int frame = 1; frame < kForward - 1; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      // Frames 1 to 4 are paired with 9 down to 6; the ends, 0 and 5, have no partner.
      const std::vector<std::uint8_t>& back = frames[kLoopFrames - frame];
      EXPECT_GE(computePsnr(back, frames[frame]), kMinVideoPsnr);
      // A GIF frame is held to the clip's own forward half alone, since its reduced palette need
      // not reach the PSNR limit against the PNG.
      if (c.matchesPngs) {
        EXPECT_GE(computePsnr(back, pngs[frame].pixels), kMinVideoPsnr);
      }
    }
    // Frame 9 shows the same step as frame 1, so it must resemble frame 1 more than frame 0. A
    // clip that repeated the start as its last frame would turn this around.
    EXPECT_LT(computePsnr(frames[0], frames[kLoopFrames - 1]),
              computePsnr(frames[1], frames[kLoopFrames - 1]))
        << "the last frame leads back towards the first, not onto it";
  }
}

TEST_F(RenderVideo, FailuresLeaveOneLineAndNoFile) {
  const std::string fakeDir = makeTempDir("render-fake-ffmpeg");
  const std::string fake = fakeDir + "/ffmpeg";
  // Fake encoder: the loop leaves the last argument in $last, cat drains the piped input so that
  // the sender can finish, and a partial output is written before the failure. The test can then
  // tell whether such a partial file is cleared away.
  std::ofstream(fake) << "#!/bin/sh\nfor last; do :; done\ncat >/dev/null\necho half > \"$last\"\n"
                         "echo 'fake: Conversion failed!' >&2\nexit 1\n";
  fs::permissions(fake, fs::perms::owner_all);
  const std::string emptyDir = makeTempDir("render-no-ffmpeg");
  fs::create_directory(out_ + "/folder.gif");
  std::ofstream(out_ + "/older.mp4") << "older clip";
  struct Case {
    const char* name;
    std::string target;
    std::vector<std::string> environment;
    std::string message;  // after "prelune-render: "
  };
  // The inherited PATH stays behind the fake folder because the script needs cat.
  const std::string path = std::getenv("PATH");
  const std::vector<Case> cases = {
      {"unknown extension",
       out_ + "/clip.mov",
       {},
       "--video: \"" + out_ + "/clip.mov\" does not end in .mp4, .webm or .gif"},
      {"missing folder",
       out_ + "/none/clip.mp4",
       {},
       "video: " + out_ + "/none/clip.mp4: cannot write in its folder (No such file or directory)"},
      {"folder in the way",
       out_ + "/folder.gif",
       {},
       "video: " + out_ + "/folder.gif: is a folder"},
      {"no ffmpeg", out_ + "/clip.webm", {"PATH=" + emptyDir}, kEncoderMissingMessage},
      {"encoder fails",
       out_ + "/older.mp4",
       {"PATH=" + fakeDir + ":" + path},
       "video: " + out_ + "/older.mp4: ffmpeg failed (exit status 1): fake: Conversion failed!"},
  };
  const std::vector<std::string> before = listFolder(out_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = runRender(
        {"--data", dir_, "--width", "16", "--height", "16", "--frames", "2", "--video", c.target},
        out_, c.environment);
    EXPECT_EQ(run.exitCode, 1);
    // The whole of stderr is compared, so an extra line from the encoder or the program fails the
    // test.
    EXPECT_EQ(run.err, "prelune-render: " + c.message + "\n");
    EXPECT_EQ(listFolder(out_), before) << "nothing new, nothing staged";
  }
  // The text survives only if the failed encode never replaced the finished clip with its partial
  // output.
  std::ifstream older(out_ + "/older.mp4");
  std::string text;
  std::getline(older, text);
  EXPECT_EQ(text, "older clip");
}

}  // namespace
