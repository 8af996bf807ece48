#pragma once

#include <string>
#include <vector>

#include "app/state.h"

constexpr const char* kRenderProgramName = "prelune-render";
constexpr int kDefaultImageEdge = 640;
constexpr int kMaxImageEdge = 8192;
constexpr int kMaxFrameCount = 100000;
constexpr int kMaxSheetFrames = 1024;
constexpr int kDefaultBenchFrames = 101; // a whole morph: t = 0, 0.01, ..., 1
constexpr int kLevelNotGiven = -1;
// The glTF animation runs as the viewer's morph clock does: 101 frames at
// 60 per second, t = 0 on the first and 1 on the last.
constexpr int kViewerMorphFrames = 101;
constexpr double kViewerFrameRate = 60.0;
constexpr double kDefaultGltfSeconds = (kViewerMorphFrames - 1) / kViewerFrameRate;
constexpr double kMaxGltfSeconds = 86400.0;
// A clip plays at the viewer's 60 frames per second, a GIF at 50: GIF
// stores each frame's delay in hundredths of a second, and browsers slow
// delays under two hundredths down to a tenth: 50 is also the most a GIF
// plays.
constexpr int kViewerClipFrameRate = static_cast<int>(kViewerFrameRate);
constexpr int kGifFrameRate = 50;
constexpr int kMaxClipFrameRate = 240;

// Everything the command line of prelune-render can set. The scene and
// drawing settings keep the viewer's meaning and defaults (AppState).
struct RenderOptions {
  std::string dataDir = ".";       // folder with veti.prl and the atlases
  std::vector<double> times;       // --t, in order; {0} when neither --t, --frames nor --video
  int frameCount = 0;              // --frames: a running morph of this many frames (101
                                   // for --video without --t or --frames)
  int cycleFrames = 0;             // --cycle: restart and next atlas size every N frames; 0: never
  int level = kLevelNotGiven;      // --level; the viewer's start-up level when not given
  int normalMapping = 1;           // 0 with --no-normal-map
  int textureSize = kDefaultTextureSize;
  bool lightAngleGiven = false;
  double lightAngle = 0.0;         // radians
  float rotationY = 0.0f;          // degrees
  float rotationX = 0.0f;          // degrees
  int showPath = 0;                // --path
  InterpolationMode interpolationMode = InterpolationMode::kLinear; // kBezier with --bezier
  int width = kDefaultImageEdge;
  int height = kDefaultImageEdge;
  std::string outPattern;          // --out, see output_names.h
  std::string sheetPath;           // --sheet
  std::string objPath;             // --obj
  std::string gltfPath;            // --gltf
  double gltfSeconds = kDefaultGltfSeconds; // --duration
  std::string videoPath;           // --video: .mp4, .webm or .gif
  int frameRate = 0;               // --fps; 0: the format's default (clipFrameRate)
  bool loop = false;               // --loop: the frames forward, then back
  bool bench = false;
  int benchFrames = kDefaultBenchFrames;
  bool help = false;
};

// Parses the command line into `options`. Returns false with a one-line
// message (an unknown option, a missing or bad value, options that do not
// go together, nothing to do); `options` is then unspecified.
bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& options,
                        std::string& error);

// The morph parameter of every frame the options draw, in order: the --t
// list, or the values the morph clock reaches from "Start Morph" (0, 0.01,
// ..., clamped at 1) for --frames. With --loop the same frames follow
// backwards, without the last and the first again: a, b, c, d gives
// a, b, c, d, c, b, so that a clip played over and over repeats no frame.
std::vector<double> computeFrameTimes(const RenderOptions& options);

// How many of the frames computeFrameTimes gives run forwards: all of
// them, or with --loop those before the way back.
int countForwardFrames(const RenderOptions& options);

// Frames per second of the --video clip: --fps, else 50 for a GIF and the
// viewer's 60 for the others.
int clipFrameRate(const RenderOptions& options);

// The --help text.
std::string renderUsage();

// True when the options need a GL context (frames, a clip or the benchmark); OBJ
// and glTF exports alone do not.
bool needsGlContext(const RenderOptions& options);
