// Clips written through the ffmpeg program, read back with ffprobe and
// ffmpeg: counts, sizes, timing, pixels, and the failures.

#include "video/clip_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/video/clip_reader.h"
#include "tests/video/drawn_frames.h"

namespace {

namespace fs = std::filesystem;

constexpr int kChannels = kDrawnFrameChannels;
// Both sizes are even, so the video codecs store them unchanged, and both are multiples of
// kDitherBlock, so a frame splits into 16 x 12 whole blocks with no edge dropped.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrameRate = 25;
constexpr int kFrameCount = 5;
constexpr double kMinVideoPsnr = 40.0;        // dB, H.264 and VP9 at the chosen quality
constexpr double kDurationTolerance = 0.011;  // seconds: containers round to ms or cs
constexpr int kGifColours = 256;
constexpr int kWideFrame = 8192;  // pixels: a 48-row frame of 1.2 MB, more than a socket buffers
// A dither trades each pixel's nearest palette colour for right local
// means: per pixel it may miss by up to a few times what rounding every
// pixel to its nearest palette colour misses, while the means of 4 x 4
// blocks come closer to the source than that rounding's.
constexpr double kGifErrorOverNearest = 3.0;
constexpr int kDitherBlock = 4;

// Takes one clip through the writer's whole sequence: open, add each drawn frame in order, finish.
// It stops at the first step that fails, and `error` then holds that step's message.
bool writeClip(const ClipSettings& settings, int frameCount, std::string& error) {
  ClipWriter writer;
  if (!openClip(settings, writer, error)) return false;
  for (int frame = 0; frame < frameCount; ++frame) {
    const std::vector<std::uint8_t> rgb = drawFrame(frame, settings.width, settings.height);
    if (!addClipFrame(writer, rgb.data(), error)) return false;
  }
  return finishClip(writer, error);
}

// The order of a directory_iterator is unspecified, so a caller expecting more than one name has
// to sort the result.
std::vector<std::string> listFolder(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Returns the first line only. A file that cannot be opened gives "", so comparing the result with
// a known text also fails when the file has disappeared.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// Rows [0, height) and columns [0, width) of a stored frame `storedWidth`
// pixels wide.
std::vector<std::uint8_t> cropFrame(const std::vector<std::uint8_t>& stored, int storedWidth,
                                    int width, int height) {
  std::vector<std::uint8_t> cropped;
  for (int y = 0; y < height; ++y) {
    // The step from row to row uses the stored width while the copy uses the narrower one:
    // cropping 64 columns to 63 starts row 1 at byte 192 and copies 189 bytes. The cropped size
    // must not exceed the stored one.
    const auto row = stored.begin() + static_cast<std::ptrdiff_t>(y) * storedWidth * kChannels;
    cropped.insert(cropped.end(), row, row + width * kChannels);
  }
  return cropped;
}

// Column `x` of an RGB image `width` pixels wide, `height` rows.
std::vector<std::uint8_t> copyColumn(const std::vector<std::uint8_t>& rgb, int width, int height,
                                     int x) {
  std::vector<std::uint8_t> column;
  for (int y = 0; y < height; ++y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * kChannels;
    column.insert(column.end(), rgb.begin() + at, rgb.begin() + at + kChannels);
  }
  return column;
}

// Replaces PATH for the lifetime of the record.
struct PathOverride {
  // Copies the old value before setenv runs, since the pointer from getenv may not outlive the
  // change. PATH must be set, because a std::string cannot be built from a null pointer.
  explicit PathOverride(const std::string& path) : saved(std::getenv("PATH")) {
    setenv("PATH", path.c_str(), 1);
  }
  ~PathOverride() { setenv("PATH", saved.c_str(), 1); }
  std::string saved;
};

// A folder holding an executable "ffmpeg" shell script with `body`.
std::string makeFakeEncoder(const std::string& body) {
  const std::string dir = makeTempDir("fake-ffmpeg");
  const std::string path = dir + "/ffmpeg";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before it is made executable and run.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return dir;
}

TEST(FindClipFormat, ExtensionChoosesFormatWhateverItsCase) {
  struct Case {
    const char* path;
    ClipFormat expected;
  };
  // A dot in a folder's name must not count, nor an extension that is not the last one, and a bare
  // "mp4" without a dot is no extension.
  const Case kCases[] = {
      {"morph.mp4", ClipFormat::kMp4},          {"out/MORPH.MP4", ClipFormat::kMp4},
      {"a.gif/morph.webm", ClipFormat::kWebm},  {"morph.Gif", ClipFormat::kGif},
      {"morph.png", ClipFormat::kUnknown},      {"mp4", ClipFormat::kUnknown},
      {"morph.mp4.part", ClipFormat::kUnknown}, {"", ClipFormat::kUnknown},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(findClipFormat(c.path), c.expected);
  }
}

TEST(ComputeStoredSize, VideoCodecsRoundOddSizesUpGifKeepsThem) {
  struct Case {
    const char* name;
    ClipFormat format;
    int width, height, storedWidth, storedHeight;
  };
  const Case kCases[] = {
      {"mp4 odd", ClipFormat::kMp4, 63, 47, 64, 48},
      {"mp4 even", ClipFormat::kMp4, 64, 48, 64, 48},
      {"webm odd width", ClipFormat::kWebm, 1, 2, 2, 2},
      {"gif odd", ClipFormat::kGif, 63, 47, 63, 47},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starting from 0, which no case expects, makes an output that was never assigned fail the
    // comparison.
    int width = 0;
    int height = 0;
    computeStoredSize(c.format, c.width, c.height, width, height);
    EXPECT_EQ(width, c.storedWidth);
    EXPECT_EQ(height, c.storedHeight);
  }
}

// One format's expectations for the round trip. `codec` also names the test instance and selects
// which pixel checks apply.
struct FormatCase {
  const char* extension;
  const char* codec;
  const char* pixelFormat;  // "" where any
  bool tagged;              // BT.709 colour tags
};

class ClipRoundTrip : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ClipRoundTrip, FramesTimingAndPixelsComeBack) {
  const FormatCase& c = GetParam();
  const std::string dir = makeTempDir("clip");
  const std::string path = dir + "/morph" + c.extension;
  std::string error;
  ASSERT_TRUE(writeClip({path, kWidth, kHeight, kFrameRate}, kFrameCount, error)) << error;
  EXPECT_EQ(listFolder(dir), std::vector<std::string>{"morph" + std::string(c.extension)})
      << "nothing staged is left beside the clip";

  ClipInfo info;
  ASSERT_TRUE(probeClip(path, info, error)) << error;
  EXPECT_EQ(info.codec, c.codec);
  if (*c.pixelFormat != '\0') {
    EXPECT_EQ(info.pixelFormat, c.pixelFormat);
  }
  EXPECT_EQ(info.colourSpace, c.tagged ? "bt709" : "");
  EXPECT_EQ(info.width, kWidth);
  EXPECT_EQ(info.height, kHeight);
  EXPECT_EQ(info.frameCount, kFrameCount);
  EXPECT_DOUBLE_EQ(info.frameRate, kFrameRate);
  // Five frames at 25 a second last 0.2 seconds, so 0.189 to 0.211 is accepted: one centisecond of
  // container rounding and a little room for the arithmetic.
  EXPECT_NEAR(info.duration, static_cast<double>(kFrameCount) / kFrameRate, kDurationTolerance);

  std::vector<std::vector<std::uint8_t>> frames;
  ASSERT_TRUE(
      decodeClipFrames(path, static_cast<std::size_t>(kWidth) * kHeight * kChannels, frames, error))
      << error;
  // Has to be an ASSERT, because the loop below indexes `frames` up to kFrameCount.
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrameCount));
  for (int frame = 0; frame < kFrameCount; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const std::vector<std::uint8_t> source = drawFrame(frame, kWidth, kHeight);
    const double psnr = computePsnr(frames[frame], source);
    // The PSNR floor applies to the video codecs only. A GIF frame is limited to a palette and
    // dithered, so it is measured against what its own palette allows.
    if (std::string(c.codec) != "gif") {
      EXPECT_GE(psnr, kMinVideoPsnr);
      continue;
    }
    EXPECT_LE(countColours(frames[frame]), kGifColours);
    // The palette is taken from the decoded frame itself, so both sides of the comparisons below
    // use the same colours and differ only in how these were assigned to pixels.
    const std::vector<std::uint8_t> rounded = mapToNearestColours(source, frames[frame]);
    // If plain rounding has a mean squared error of 4, the dithered frame may have up to 12.
    EXPECT_LE(computeMeanSquaredError(frames[frame], source),
              kGifErrorOverNearest * computeMeanSquaredError(rounded, source));
    // Strictly less is what proves the dithering: a frame that was merely rounded to its nearest
    // colours would equal `rounded`, give the same block error and fail.
    EXPECT_LT(computeBlockMeanError(frames[frame], source, kWidth, kHeight, kDitherBlock),
              computeBlockMeanError(rounded, source, kWidth, kHeight, kDitherBlock));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ClipRoundTrip,
                         ::testing::Values(FormatCase{".mp4", "h264", "yuv420p", true},
                                           FormatCase{".webm", "vp9", "yuv420p", true},
                                           FormatCase{".gif", "gif", "", false}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           // The codec serves as the instance name because gtest allows only
                           // letters, digits and underscores there, which rules out the extension
                           // with its dot.
                           return std::string(info.param.codec);
                         });

TEST(ClipWriter, OddSizesGrowByACopyOfTheLastColumnAndRowForVideo) {
  // One less than the even sizes, so 63 x 47 must come back stored as 64 x 48.
  constexpr int kOddWidth = kWidth - 1;
  constexpr int kOddHeight = kHeight - 1;
  for (const char* extension : {".mp4", ".webm"}) {
    SCOPED_TRACE(extension);
    const std::string path = makeTempDir("clip-odd") + "/odd" + extension;
    std::string error;
    ASSERT_TRUE(writeClip({path, kOddWidth, kOddHeight, kFrameRate}, 1, error)) << error;
    ClipInfo info;
    ASSERT_TRUE(probeClip(path, info, error)) << error;
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    std::vector<std::vector<std::uint8_t>> frames;
    ASSERT_TRUE(decodeClipFrames(path, static_cast<std::size_t>(kWidth) * kHeight * kChannels,
                                 frames, error))
        << error;
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<std::uint8_t> source = drawFrame(0, kOddWidth, kOddHeight);
    // Only the original 63 x 47 area is compared here; the padding has no counterpart in the
    // source, and computePsnr gives 0 for vectors of different lengths.
    EXPECT_GE(computePsnr(cropFrame(frames[0], kWidth, kOddWidth, kOddHeight), source),
              kMinVideoPsnr);
    // The added column repeats the source's last one.
    const std::vector<std::uint8_t> sourceRows = cropFrame(frames[0], kWidth, kWidth, kOddHeight);
    // Stored column 63, the added one, is held against source column 62, the last one drawn; each
    // is 47 pixels or 141 bytes.
    EXPECT_GE(computePsnr(copyColumn(sourceRows, kWidth, kOddHeight, kWidth - 1),
                          copyColumn(source, kOddWidth, kOddHeight, kOddWidth - 1)),
              kMinVideoPsnr);
  }
}

TEST(ClipWriter, FailuresGiveOneLineAndLeaveNoFile) {
  // The step that must be the first to fail. It also decides whether an older clip is put at the
  // target beforehand.
  enum class Fails { kOpening, kAdding, kFinishing };
  struct Case {
    const char* name;
    std::string target;       // inside the test folder
    std::string fakeEncoder;  // script body of an ffmpeg on the PATH; "" for the real one
    bool noEncoder;           // no ffmpeg on the PATH at all
    int width;                // frames of width x kHeight
    Fails fails;
    std::string message;  // after "video: <target>: ", or the whole line when noEncoder
  };
  const std::string widthText = std::to_string(kWidth);
  // The fake encoders control when a failure shows. Draining standard input with cat lets the
  // frame go through, so the error appears only on finishing; exiting without reading makes adding
  // the frame fail. The empty loop `for last` leaves the script's final argument in $last, which
  // is where the half clip is written.
  const std::vector<Case> cases = {
      {"unknown extension", "clip.avi", "", false, kWidth, Fails::kOpening,
       "unknown clip format \".avi\" (use .mp4, .webm or .gif)"},
      {"no extension", "clip", "", false, kWidth, Fails::kOpening,
       "unknown clip format \"\" (use .mp4, .webm or .gif)"},
      {"target is a folder", "folder.mp4", "", false, kWidth, Fails::kOpening, "is a folder"},
      {"missing folder", "none/clip.mp4", "", false, kWidth, Fails::kOpening,
       "cannot write in its folder (No such file or directory)"},
      {"empty frames", "clip.gif", "", false, 0, Fails::kOpening,
       "frames of 0 x 48 pixels at 25 per second cannot make a clip"},
      {"no ffmpeg", "clip.webm", "", true, kWidth, Fails::kOpening, kEncoderMissingMessage},
      // Reads everything, writes half a clip, then fails.
      {"encoder fails at the end", "clip.mp4",
       "for last; do :; done; cat >/dev/null; echo half > \"$last\"\n"
       "echo 'fake: No space left on device' >&2; exit 1",
       false, kWidth, Fails::kFinishing,
       "ffmpeg failed (exit status 1): fake: No space left on device"},
      // Stops reading at once: a frame larger than the socket's buffer cannot go.
      {"encoder stops reading", "clip.webm",
       "echo 'fake: Invalid data found when processing input' >&2; exit 2", false, kWideFrame,
       Fails::kAdding,
       "ffmpeg failed (exit status 2): fake: Invalid data found when processing input"},
      {"encoder killed", "clip.gif", "cat >/dev/null; kill -9 $$", false, kWidth, Fails::kFinishing,
       "ffmpeg failed (ended by signal 9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = makeTempDir("clip-fail");
    // Made for every case, not just the one that targets it, so each expected listing below
    // contains "folder.mp4".
    fs::create_directory(dir + "/folder.mp4");
    const std::string path = dir + "/" + c.target;
    std::string pathVariable = std::getenv("PATH");
    // The fake's folder goes in front so that its ffmpeg is found first; the real PATH stays
    // behind it because the scripts still need cat.
    if (!c.fakeEncoder.empty()) pathVariable = makeFakeEncoder(c.fakeEncoder) + ":" + pathVariable;
    // An empty folder as the entire PATH leaves no ffmpeg to be found.
    if (c.noEncoder) pathVariable = makeTempDir("no-ffmpeg");
    // Lives until the end of this pass, so the next case again builds its PATH from the real one.
    const PathOverride pathOverride(pathVariable);
    // An older clip in the target's place must survive a failure.
    if (c.fails != Fails::kOpening) std::ofstream(path) << "older clip";

    // The pixels are all zero, as only the amount of data matters: 9216 bytes for the usual width,
    // 1179648 for kWideFrame, and none for the case of width 0.
    const std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width) * kHeight * kChannels);
    ClipWriter writer;
    std::string error;
    bool opened = openClip({path, c.width, kHeight, kFrameRate}, writer, error);
    // The && chain skips the remaining steps after a failure, so `error` still holds the message
    // of the step that failed.
    bool added = opened && addClipFrame(writer, rgb.data(), error);
    bool finished = added && finishClip(writer, error);
    EXPECT_EQ(opened, c.fails != Fails::kOpening);
    // Adding succeeds only where the failure is due at the finish; with kAdding the clip opens and
    // the frame is then refused.
    EXPECT_EQ(added, c.fails == Fails::kFinishing);
    EXPECT_FALSE(finished);
    // A missing encoder is not the fault of one clip, so that message is expected without the
    // "video: <path>: " prefix.
    EXPECT_EQ(error, c.noEncoder ? c.message : "video: " + path + ": " + c.message);
    EXPECT_EQ(error.find('\n'), std::string::npos);

    std::vector<std::string> expectedFolder = {"folder.mp4"};
    if (c.fails != Fails::kOpening) {
      expectedFolder.push_back(c.target);
      // The old text must still be there, so neither a half-written clip nor an emptied file may
      // have taken the target's place.
      EXPECT_EQ(readText(path), "older clip");
    }
    std::vector<std::string> names = listFolder(dir);
    // Both lists are sorted because the folder is read in no fixed order and the target's name was
    // appended after "folder.mp4".
    std::sort(names.begin(), names.end());
    std::sort(expectedFolder.begin(), expectedFolder.end());
    EXPECT_EQ(names, expectedFolder) << "nothing staged is left";
  }
}

}  // namespace
