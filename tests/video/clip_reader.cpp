/*
 * Runs ffprobe and ffmpeg as child programs and turns what they produce, key=value text on
 * standard output and a raw RGB file in a temporary folder, into clip properties and one byte
 * vector per frame. Both readers return false with `error` filled when their program exits with a
 * nonzero status. The remaining functions are pure measures over such packed RGB vectors, so a
 * decoded frame can be held directly against the picture that was drawn for it.
 */
#include "tests/video/clip_reader.h"

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/run_program.h"

namespace {

constexpr int kChannels = 3;
constexpr double kPeak = 255.0;
constexpr const char* kEnv = "/usr/bin/env";

// Splits at the first '=' of a line, so "a=b=c" gives key "a" and value "b=c". Lines without '='
// are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> readKeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// Accepts a fraction or a plain number: "30000/1001" gives about 29.97 and "25" gives 25. A zero
// denominator, as in "0/0", gives 0 instead of NaN.
double readRate(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::atof(text.c_str());
  const double denominator = std::atof(text.c_str() + slash + 1);
  return denominator != 0.0 ? std::atof(text.substr(0, slash).c_str()) / denominator : 0.0;
}

}  // namespace

bool probeClip(const std::string& path, ClipInfo& info, std::string& error) {
  // `env` finds ffprobe through PATH. With -count_frames ffprobe decodes the stream, so
  // nb_read_frames is a count of real frames and not a number taken from the header.
  const ProgramRun run = runProgram(
      {kEnv, "ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
       "stream=codec_name,pix_fmt,width,height,nb_read_frames,r_frame_rate,color_space:"
       "format=duration",
       "-of", "default=noprint_wrappers=1", path},
      "");
  if (run.exitCode != 0) {
    error = "ffprobe " + path + ": " + run.err;
    return false;
  }
  // Not const, because operator[] inserts an empty string for a key ffprobe did not print; the
  // conversions below then turn it into 0.
  std::map<std::string, std::string> values = readKeyValues(run.out);
  info = ClipInfo{};
  info.codec = values["codec_name"];
  info.pixelFormat = values["pix_fmt"];
  info.width = std::atoi(values["width"].c_str());
  info.height = std::atoi(values["height"].c_str());
  info.frameCount = std::atoi(values["nb_read_frames"].c_str());
  info.frameRate = readRate(values["r_frame_rate"]);
  info.duration = std::atof(values["duration"].c_str());
  info.colourSpace = values["color_space"] == "unknown" ? "" : values["color_space"];
  return true;
}

bool decodeClipFrames(const std::string& path, std::size_t frameBytes,
                      std::vector<std::vector<std::uint8_t>>& frames, std::string& error) {
  const std::string dir = makeTempDir("clip-decode");
  const std::string raw = dir + "/frames.rgb";
  const ProgramRun run = runProgram({kEnv, "ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f",
                                     "rawvideo", "-pix_fmt", "rgb24", raw},
                                    "");
  // The file is read and removed before the exit code is looked at, so a failed run leaves nothing
  // behind either. If ffmpeg made no file, `bytes` is simply empty.
  std::ifstream in(raw, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  unlink(raw.c_str());
  // rmdir removes only an empty folder, so the file has to go first.
  rmdir(dir.c_str());
  if (run.exitCode != 0) {
    error = "ffmpeg decoding " + path + ": " + run.err;
    return false;
  }
  // The zero test comes first because a remainder by zero is undefined. A 64 x 48 frame is 9216
  // bytes, so 46080 bytes are five frames. No bytes at all also pass and give an empty list, so
  // callers check the frame count.
  if (frameBytes == 0 || bytes.size() % frameBytes != 0) {
    error = path + ": " + std::to_string(bytes.size()) + " decoded bytes are no whole frames of " +
            std::to_string(frameBytes);
    return false;
  }
  frames.clear();
  for (std::size_t at = 0; at < bytes.size(); at += frameBytes) {
    frames.emplace_back(bytes.begin() + at, bytes.begin() + at + frameBytes);
  }
  return true;
}

double computePsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Images that cannot be compared score 0 dB, which fails a minimum such as 40 dB.
  if (a.size() != b.size() || a.empty()) return 0.0;
  const double meanSquare = computeMeanSquaredError(a, b);
  if (meanSquare == 0.0) return std::numeric_limits<double>::infinity();
  // A mean square of 6.5025 gives 65025 / 6.5025 = 10000, which is 40 dB.
  return 10.0 * std::log10(kPeak * kPeak / meanSquare);
}

int countColours(const std::vector<std::uint8_t>& rgb) {
  std::set<std::array<std::uint8_t, kChannels>> colours;
  for (std::size_t i = 0; i + kChannels <= rgb.size(); i += kChannels) {
    colours.insert({rgb[i], rgb[i + 1], rgb[i + 2]});
  }
  return static_cast<int>(colours.size());
}

double computeMeanSquaredError(const std::vector<std::uint8_t>& a,
                               const std::vector<std::uint8_t>& b) {
  // Infinity keeps a size mismatch from passing for a small error.
  if (a.size() != b.size() || a.empty()) return std::numeric_limits<double>::infinity();
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double difference = static_cast<double>(a[i]) - b[i];
    sum += difference * difference;
  }
  return sum / static_cast<double>(a.size());
}

std::vector<std::uint8_t> mapToNearestColours(const std::vector<std::uint8_t>& source,
                                              const std::vector<std::uint8_t>& paletteImage) {
  std::set<std::array<int, kChannels>> unique;
  for (std::size_t i = 0; i + kChannels <= paletteImage.size(); i += kChannels) {
    unique.insert({paletteImage[i], paletteImage[i + 1], paletteImage[i + 2]});
  }
  // Starting from a copy leaves the source's colours in place when the palette image is empty.
  std::vector<std::uint8_t> mapped = source;
  for (std::size_t i = 0; i + kChannels <= source.size(); i += kChannels) {
    int best = std::numeric_limits<int>::max();
    for (const std::array<int, kChannels>& colour : unique) {
      int distance = 0;
      for (int c = 0; c < kChannels; ++c) {
        const int d = colour[c] - source[i + c];
        distance += d * d;
      }
      // The strict comparison keeps the first of equally near colours in the set's order, by red,
      // then green, then blue: grey 10 between greys 8 and 12 becomes 8.
      if (distance < best) {
        best = distance;
        for (int c = 0; c < kChannels; ++c) mapped[i + c] = static_cast<std::uint8_t>(colour[c]);
      }
    }
  }
  return mapped;
}

double computeBlockMeanError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                             int width, int height, int block) {
  double sum = 0.0;
  int count = 0;
  // Steps over whole blocks only: a width of 10 with blocks of 4 uses columns 0 to 7. `block` must
  // be positive, or the loop would not advance, and both images must hold width * height pixels.
  for (int by = 0; by + block <= height; by += block) {
    for (int bx = 0; bx + block <= width; bx += block) {
      for (int c = 0; c < kChannels; ++c) {
        double meanA = 0.0;
        double meanB = 0.0;
        for (int y = by; y < by + block; ++y) {
          for (int x = bx; x < bx + block; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * kChannels + c;
            meanA += a[at];
            meanB += b[at];
          }
        }
        // Dividing the difference of the sums by the block's area gives the difference of the
        // means. Errors of +4 and -4 within a block cancel here, though each adds 16 to a plain
        // squared error.
        const double difference = (meanA - meanB) / (block * block);
        sum += difference * difference;
        ++count;
      }
    }
  }
  return count > 0 ? sum / count : 0.0;
}
