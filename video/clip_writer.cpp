#include "video/clip_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kRgbBytes = 3;
constexpr const char* kStagedClipName = "clip";
constexpr const char* kLogName = "ffmpeg.log";
constexpr const char* kPaletteName = "palette.png";
constexpr const char* kGifFramesName = "frames.nut";
constexpr const char* kGifMapLogName = "map.log";

// H.264 at constant quality 12 with the "slow" preset, VP9 in constant
// quality mode (-b:v 0) at crf 20, speed 2 of 0..5 with row threads. The
// renders' fine normal-map relief needs more than the usual "visually
// lossless" 18: at these settings every frame comes back above 40 dB PSNR,
// and the mostly still background keeps the files small.
constexpr const char* kH264Quality = "12";
constexpr const char* kH264Preset = "slow";
constexpr const char* kVp9Quality = "20";
constexpr const char* kVp9Speed = "2";
// GIF: one palette counted over every pixel of every frame, then error
// diffusion (Sierra's two-row "lite" kernel). A shaded surface is wide,
// slow gradients: where the palette holds a shade (a grey render has at
// most 256) the pixel keeps it exactly, and where it does not the error
// is spread over the next few pixels, so gradients show no bands. An
// ordered (Bayer) dither would add its pattern even where the shade is
// in the palette. Only the rectangle that changed is stored per frame.
constexpr const char* kGifPaletteFilter =
    "[0:v]split[frames][counted];"
    "[counted]palettegen=max_colors=256:reserve_transparent=0:stats_mode=full[palette]";
constexpr const char* kGifMapFilter = "[0:v][1:v]paletteuse=dither=sierra2_4a:diff_mode=rectangle";
// Colour in the two video formats: BT.709 matrix, studio range, tagged
// so that players convert back with the same matrix.
constexpr const char* kYuvFilter = "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p";

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::vector<std::string> makeQuietStart() {
  return {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y"};
}

// ffmpeg reading raw RGB frames of the stored size from its input.
std::vector<std::string> makeRawInput(const ClipWriter& writer) {
  std::vector<std::string> arguments = makeQuietStart();
  const std::vector<std::string> input = {
      "-f",          "rawvideo",
      "-pix_fmt",    "rgb24",
      "-video_size", std::to_string(writer.storedWidth) + "x" + std::to_string(writer.storedHeight),
      "-framerate",  std::to_string(writer.settings.frameRate),
      "-i",          "pipe:0"};
  arguments.insert(arguments.end(), input.begin(), input.end());
  return arguments;
}

std::vector<std::string> makeColourTags() {
  return {"-vf", kYuvFilter, "-colorspace", "bt709", "-color_primaries", "bt709",
          "-color_trc", "bt709", "-color_range", "tv"};
}

std::string inStaging(const ClipWriter& writer, const char* name) {
  return stagedPath(writer.staging, name);
}

// The arguments of the run that reads the frames. For GIF that run counts
// the colours into a palette and keeps the frames losslessly (FFV1) for
// the second run, which maps them to the palette.
std::vector<std::string> makeEncodeArguments(const ClipWriter& writer) {
  std::vector<std::string> arguments = makeRawInput(writer);
  std::vector<std::string> output;
  switch (writer.format) {
    case ClipFormat::kMp4:
      output = {"-c:v", "libx264", "-preset", kH264Preset, "-crf", kH264Quality};
      for (const std::string& tag : makeColourTags()) output.push_back(tag);
      for (const char* rest : {"-movflags", "+faststart", "-f", "mp4"}) output.push_back(rest);
      break;
    case ClipFormat::kWebm:
      output = {"-c:v", "libvpx-vp9", "-crf", kVp9Quality, "-b:v", "0", "-deadline", "good",
                "-cpu-used", kVp9Speed, "-row-mt", "1"};
      for (const std::string& tag : makeColourTags()) output.push_back(tag);
      for (const char* rest : {"-f", "webm"}) output.push_back(rest);
      break;
    case ClipFormat::kGif:
      output = {"-filter_complex", kGifPaletteFilter,
                // The palette: one image, written when the last frame has been counted.
                "-map", "[palette]", "-frames:v", "1", "-update", "1", "-f", "image2",
                inStaging(writer, kPaletteName),
                // The frames, losslessly.
                "-map", "[frames]", "-c:v", "ffv1", "-f", "nut",
                inStaging(writer, kGifFramesName)};
      arguments.insert(arguments.end(), output.begin(), output.end());
      return arguments;
    case ClipFormat::kUnknown:
      assert(false && "openClip refuses unknown formats");
      break;
  }
  output.push_back(inStaging(writer, kStagedClipName));
  arguments.insert(arguments.end(), output.begin(), output.end());
  return arguments;
}

std::vector<std::string> makeGifMapArguments(const ClipWriter& writer) {
  std::vector<std::string> arguments = makeQuietStart();
  const std::vector<std::string> rest = {"-i", inStaging(writer, kGifFramesName),
                                         "-i", inStaging(writer, kPaletteName),
                                         "-lavfi", kGifMapFilter,
                                         "-f", "gif", inStaging(writer, kStagedClipName)};
  arguments.insert(arguments.end(), rest.begin(), rest.end());
  return arguments;
}

std::string failure(const ClipWriter& writer, const std::string& what) {
  return "video: " + writer.settings.path + ": " + what;
}

}  // namespace

ClipFormat findClipFormat(const std::string& path) {
  const std::string extension = lowerCase(fs::path(path).extension().string());
  if (extension == ".mp4") return ClipFormat::kMp4;
  if (extension == ".webm") return ClipFormat::kWebm;
  if (extension == ".gif") return ClipFormat::kGif;
  return ClipFormat::kUnknown;
}

void computeStoredSize(ClipFormat format, int width, int height, int& storedWidth,
                       int& storedHeight) {
  const bool evenSizes = format == ClipFormat::kMp4 || format == ClipFormat::kWebm;
  storedWidth = evenSizes ? width + width % 2 : width;
  storedHeight = evenSizes ? height + height % 2 : height;
}

bool openClip(const ClipSettings& settings, ClipWriter& writer, std::string& error) {
  writer = ClipWriter{};
  writer.settings = settings;
  writer.format = findClipFormat(settings.path);
  if (writer.format == ClipFormat::kUnknown) {
    const std::string extension = fs::path(settings.path).extension().string();
    error = failure(writer,
                    "unknown clip format \"" + extension + "\" (use .mp4, .webm or .gif)");
    return false;
  }
  if (settings.width <= 0 || settings.height <= 0 || settings.frameRate <= 0) {
    error = failure(writer, "frames of " + std::to_string(settings.width) + " x " +
                                std::to_string(settings.height) + " pixels at " +
                                std::to_string(settings.frameRate) +
                                " per second cannot make a clip");
    return false;
  }
  std::error_code status;
  if (fs::is_directory(settings.path, status)) {
    error = failure(writer, "is a folder");
    return false;
  }
  computeStoredSize(writer.format, settings.width, settings.height, writer.storedWidth,
                    writer.storedHeight);
  std::string reason;
  if (!makeStagingFolder(settings.path, MissingFolders::kRefuse, writer.staging, reason)) {
    error = failure(writer, "cannot write in its folder (" + reason + ")");
    return false;
  }
  if (!startEncoder(makeEncodeArguments(writer), inStaging(writer, kLogName), true,
                    writer.encoder, error)) {
    if (error.rfind("video: ", 0) != 0) error = failure(writer, error);
    abandonClip(writer);
    return false;
  }
  if (writer.storedWidth != settings.width || writer.storedHeight != settings.height) {
    writer.frameBytes.resize(static_cast<std::size_t>(writer.storedWidth) * writer.storedHeight *
                             kRgbBytes);
  }
  return true;
}

bool addClipFrame(ClipWriter& writer, const std::uint8_t* rgbPixels, std::string& error) {
  assert(writer.encoder.processId != kNoProcess && "addClipFrame needs an open clip");
  const std::size_t rowBytes = static_cast<std::size_t>(writer.settings.width) * kRgbBytes;
  const std::uint8_t* frame = rgbPixels;
  std::size_t frameSize = rowBytes * writer.settings.height;
  if (!writer.frameBytes.empty()) {
    // Pad to the stored size: the last column and row repeat.
    const std::size_t storedRowBytes = static_cast<std::size_t>(writer.storedWidth) * kRgbBytes;
    for (int row = 0; row < writer.storedHeight; ++row) {
      const int sourceRow = std::min(row, writer.settings.height - 1);
      const std::uint8_t* source = rgbPixels + sourceRow * rowBytes;
      std::uint8_t* target = writer.frameBytes.data() + row * storedRowBytes;
      std::memcpy(target, source, rowBytes);
      if (writer.storedWidth > writer.settings.width) {
        std::memcpy(target + rowBytes, source + rowBytes - kRgbBytes, kRgbBytes);
      }
    }
    frame = writer.frameBytes.data();
    frameSize = writer.frameBytes.size();
  }
  std::string sendError;
  if (!sendToEncoder(writer.encoder, frame, frameSize, sendError)) {
    // The encoder's own message says why it stopped.
    std::string encoderError;
    error = failure(writer, finishEncoder(writer.encoder, encoderError) ? sendError : encoderError);
    abandonClip(writer);
    return false;
  }
  ++writer.frameCount;
  return true;
}

bool finishClip(ClipWriter& writer, std::string& error) {
  assert(writer.frameCount > 0 && "a clip needs at least one frame");
  std::string encoderError;
  if (!finishEncoder(writer.encoder, encoderError)) {
    error = failure(writer, encoderError);
    abandonClip(writer);
    return false;
  }
  if (writer.format == ClipFormat::kGif) {
    if (!startEncoder(makeGifMapArguments(writer), inStaging(writer, kGifMapLogName), false,
                      writer.encoder, encoderError) ||
        !finishEncoder(writer.encoder, encoderError)) {
      error = encoderError.rfind("video: ", 0) == 0 ? encoderError : failure(writer, encoderError);
      abandonClip(writer);
      return false;
    }
  }
  std::string reason;
  if (!placeStaged(writer.staging, kStagedClipName, writer.settings.path, reason)) {
    error = failure(writer, "cannot put the clip in place (" + reason + ")");
    abandonClip(writer);
    return false;
  }
  abandonClip(writer);
  return true;
}

void abandonClip(ClipWriter& writer) {
  stopEncoder(writer.encoder);
  releaseStaging(writer.staging);
}
