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

// Everything the command line of prelune-render can set. The scene and
// drawing settings keep the viewer's meaning and defaults (AppState).
struct RenderOptions {
  std::string dataDir = ".";       // folder with veti.prl and the atlases
  std::vector<double> times;       // --t, in order; {0} when neither --t nor --frames
  int frameCount = 0;              // --frames: a running morph of this many frames
  int cycleFrames = 0;             // --cycle: restart and next atlas size every N frames; 0: never
  int level = kLevelNotGiven;      // --level; the viewer's start-up level when not given
  int normalMapping = 1;           // 0 with --no-normal-map
  int textureSize = kDefaultTextureSize;
  bool lightAngleGiven = false;
  double lightAngle = 0.0;         // radians
  float rotationY = 0.0f;          // degrees
  float rotationX = 0.0f;          // degrees
  int showPath = 0;                // --path
  int interpolationMode = 0;       // 1 with --bezier
  int width = kDefaultImageEdge;
  int height = kDefaultImageEdge;
  std::string outPattern;          // --out, see output_names.h
  std::string sheetPath;           // --sheet
  std::string objPath;             // --obj
  std::string gltfPath;            // --gltf
  double gltfSeconds = kDefaultGltfSeconds; // --duration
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
// ..., clamped at 1) for --frames.
std::vector<double> computeFrameTimes(const RenderOptions& options);

// The --help text.
std::string renderUsage();

// True when the options need a GL context (frames or the benchmark); OBJ
// and glTF exports alone do not.
bool needsGlContext(const RenderOptions& options);
