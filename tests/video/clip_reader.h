#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reading a clip back with FFmpeg's own tools (ffprobe, ffmpeg), outside
// the code that wrote it.

struct ClipInfo {
  std::string codec;        // "h264", "vp9", "gif"
  std::string pixelFormat;  // as ffprobe names it: "yuv420p", ...
  int width = 0;
  int height = 0;
  int frameCount = 0;       // frames decoded
  double frameRate = 0.0;   // the stream's frame rate
  double duration = 0.0;    // seconds, the container's
  std::string colourSpace;  // "bt709", or "" when not tagged
};

// Asks ffprobe about the first video stream of `path`. False with a
// message when ffprobe cannot read it.
bool probeClip(const std::string& path, ClipInfo& info, std::string& error);

// Decodes every frame of `path` to 8-bit RGB (three bytes a pixel, rows
// from the top) with the ffmpeg program; `frameBytes` is width * height * 3
// of the stored size. False with a message when decoding fails.
bool decodeClipFrames(const std::string& path, std::size_t frameBytes,
                      std::vector<std::vector<std::uint8_t>>& frames, std::string& error);

// Peak signal-to-noise ratio in dB of two equally long 8-bit images: 10
// log10(255^2 / mean squared difference); infinity when they are equal.
double computePsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// Distinct colours of an RGB image.
int countColours(const std::vector<std::uint8_t>& rgb);

// Mean squared difference per channel of two equally long images.
double computeMeanSquaredError(const std::vector<std::uint8_t>& a,
                               const std::vector<std::uint8_t>& b);

// `source` with every pixel replaced by the nearest (Euclidean in RGB) of
// the colours `paletteImage` uses: the least error, pixel by pixel, any
// picture limited to those colours can have.
std::vector<std::uint8_t> mapToNearestColours(const std::vector<std::uint8_t>& source,
                                              const std::vector<std::uint8_t>& paletteImage);

// Mean squared difference per channel of two images after each is
// averaged over blocks of block x block pixels (width x height pixels,
// partial blocks at the edges dropped): what a dither keeps.
double computeBlockMeanError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                             int width, int height, int block);
