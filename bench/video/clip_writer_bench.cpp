// Writing a clip of drawn frames in each format: the time from openClip
// to a finished file, with the frames drawn beforehand. The counter
// "per_frame" is the time per frame; most of it is ffmpeg's encoding,
// which runs in its own process beside the one handing it frames.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/video/drawn_frames.h"
#include "video/clip_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEdge = 320;
constexpr int kFrameCount = 30;
constexpr int kFrameRate = 60;

// The clip: the colour ramp under a moving light that the clip tests draw.
std::vector<std::vector<std::uint8_t>> drawFrames() {
  std::vector<std::vector<std::uint8_t>> frames;
  for (int frame = 0; frame < kFrameCount; ++frame) frames.push_back(drawFrame(frame, kEdge, kEdge));
  return frames;
}

void writeClipBench(benchmark::State& state, const char* extension) {
  const std::vector<std::vector<std::uint8_t>> frames = drawFrames();
  const fs::path dir = fs::temp_directory_path() / "prelune-clip-bench";
  fs::create_directories(dir);
  const std::string path = (dir / (std::string("clip") + extension)).string();
  for (auto _ : state) {
    ClipWriter writer;
    std::string error;
    bool written = openClip({path, kEdge, kEdge, kFrameRate}, writer, error);
    for (const std::vector<std::uint8_t>& frame : frames) {
      written = written && addClipFrame(writer, frame.data(), error);
    }
    written = written && finishClip(writer, error);
    if (!written) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrameCount,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK_CAPTURE(writeClipBench, mp4, ".mp4")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(writeClipBench, webm, ".webm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(writeClipBench, gif, ".gif")->Unit(benchmark::kMillisecond)->UseRealTime();
