#include "tools/scene/import_command.h"

#include <sys/resource.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <sstream>
#include <system_error>
#include <utility>
#include <thread>
#include <vector>

#include "core/stage_clock.h"
#include "core/staged_output.h"
#include "image/tga_write.h"
#include "import/bake.h"
#include "import/base_mesh.h"
#include "import/landmark_file.h"
#include "import/landmark_grid.h"
#include "import/landmark_mesh.h"
#include "import/measure.h"
#include "import/prepare.h"
#include "import/sample_relaxation.h"
#include "import/sampling.h"
#include "mesh/check.h"
#include "mesh/read.h"
#include "mesh/sphere_map.h"
#include "mesh/sphere_map_large.h"
#include "patch/patch.h"
#include "scene/atlas_files.h"
#include "scene/scene_file.h"
#include "tools/scene/progress_printer.h"
#include "tools/tool_exit.h"

namespace fs = std::filesystem;

constexpr const char* kCommandName = "prelune-scene import";
constexpr int kShapeCount = 2;
constexpr double kPercent = 100.0;
constexpr const char* kShapeLetters[kShapeCount] = {"A", "B"};

// Times of the stages, for the summary. Both meshes are read side by side,
// each on its own thread, then mapped side by side.
struct StageTimes {
  double read[kShapeCount] = {0.0, 0.0};
  double map[kShapeCount] = {0.0, 0.0};
  double readAndMap = 0.0; // both read, then both mapped, side by side
  double align = 0.0;
  double sample = 0.0;
  double bake = 0.0;
  double measure = 0.0;
  double write = 0.0;
  double peakAfterMapMegabytes = 0.0; // of the process, once both maps are made
};

constexpr double kKilobytesPerMegabyte = 1024.0;

// The largest resident memory the process has had so far.
static double readPeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / kKilobytesPerMegabyte; // Linux gives kilobytes
}

// Figures of one finished import, for the summary.
struct ImportFigures {
  int vertexCount[kShapeCount] = {0, 0};
  int weldedVertexCount[kShapeCount] = {0, 0};  // merged by position on reading
  int splitVertexCount[kShapeCount] = {0, 0};   // added at pinch points on reading
  int flippedFaceCount[kShapeCount] = {0, 0};
  double coverage[kShapeCount] = {0.0, 0.0};   // relative to the box diagonal
  int foldedSampleCount[kShapeCount] = {0, 0};
  int sampleTriangleCount = 0;                 // per shape
  bool keptRegularSampling = false;            // the relaxed one fared worse
};

// A relaxed sampling may cover its shapes this much worse (share of the
// bounding-box diagonal) than the regular grid and still be kept.
constexpr double kCoverageSlack = 0.001;

// Coverage and folded sample triangles of both shapes of `sampled`.
static void measureSampling(const SphereSampling& sampling, const SampledScene& sampled,
                            const MappedShape shapes[kShapeCount], const SurfaceTree meshTrees[kShapeCount],
                            ImportFigures& figures) {
  for (int s = 0; s < kShapeCount; ++s) {
    const SampledSurface surface = makeSampledSurface(sampled.grids[s], sampling.maxLevel);
    const double diagonal = computeBoxDiagonal(shapes[s].mesh.positions);
    figures.coverage[s] =
        computeLargestDistance(shapes[s].mesh.positions, surface) / (diagonal > 0.0 ? diagonal : 1.0);
    figures.foldedSampleCount[s] = countFoldedSamples(sampling, sampled.grids[s], shapes[s], meshTrees[s]);
    figures.sampleTriangleCount = static_cast<int>(surface.triangles.size() / 3);
  }
}

// Whether `relaxed` has no more folded sample triangles than `regular`
// and covers each shape at most kCoverageSlack worse.
static bool isNoWorse(const ImportFigures& relaxed, const ImportFigures& regular) {
  if (relaxed.foldedSampleCount[0] + relaxed.foldedSampleCount[1] >
      regular.foldedSampleCount[0] + regular.foldedSampleCount[1]) {
    return false;
  }
  for (int s = 0; s < kShapeCount; ++s) {
    if (relaxed.coverage[s] > regular.coverage[s] + kCoverageSlack) return false;
  }
  return true;
}

static void announce(std::FILE* err, const std::string& what) {
  std::fprintf(err, "%s: %s\n", kCommandName, what.c_str());
  std::fflush(err);
}

static std::string describeDir(const std::string& dir) {
  return std::string("prelune-scene: ") + dir + ": ";
}

// The folder the scene goes into may not exist yet, or be an empty
// directory; anything else needs `force`, and only a directory is ever
// replaced.
static bool checkOutputDir(const std::string& dir, bool force, std::string& error) {
  std::error_code failure;
  const fs::file_status status = fs::symlink_status(dir, failure);
  if (failure && failure != std::errc::no_such_file_or_directory) {
    error = describeDir(dir) + "cannot be examined (" + failure.message() + ")";
    return false;
  }
  if (!fs::exists(status)) return true;
  if (!fs::is_directory(status)) {
    error = describeDir(dir) + "exists and is not a directory";
    return false;
  }
  const bool empty = fs::is_empty(dir, failure);
  if (failure) {
    error = describeDir(dir) + "cannot be read (" + failure.message() + ")";
    return false;
  }
  if (!empty && !force) {
    error = describeDir(dir) + "is not empty (--force replaces it)";
    return false;
  }
  return true;
}

// The name of the scene folder inside the staging folder.
constexpr const char* kStagedSceneName = "scene";

// Writes the scene file and the six atlases, baked here, into `folder`.
static bool writeSceneFolder(const std::string& folder, const Scene& scene,
                             const SphereSampling& sampling, const MappedShape shapes[kShapeCount],
                             TgaEncoding encoding, std::FILE* err, StageTimes& times,
                             std::string& error) {
  Clock::time_point stage = Clock::now();
  std::error_code failure;
  fs::create_directory(folder, failure);
  if (failure) {
    error = describeDir(folder) + "cannot be made (" + failure.message() + ")";
    return false;
  }
  if (!writeScene((fs::path(folder) / kDefaultSceneFile).string(), scene, error)) return false;
  times.write += secondsSince(stage);

  for (int sizeIndex = kAtlasSizeCount - 1; sizeIndex >= 0; --sizeIndex) {
    const AtlasSize& size = kAtlasSizes[sizeIndex];
    for (int s = 0; s < kShapeCount; ++s) {
      stage = Clock::now();
      announce(err, std::string("baking the ") + std::to_string(size.textureSize) +
                        "-texel normal atlas of " + kShapeLetters[s]);
      const TgaImage atlasImage = bakeNormalAtlas(sampling, shapes[s],
                                                  size.textureSize, size.tileInterior);
      times.bake += secondsSince(stage);
      stage = Clock::now();
      const char* name = s == 0 ? startAtlasFileName(sizeIndex) : endAtlasFileName(sizeIndex);
      if (!writeTga((fs::path(folder) / name).string().c_str(), atlasImage, encoding, error)) {
        return false;
      }
      times.write += secondsSince(stage);
    }
  }
  return true;
}

// Writes the scene folder beside `dir` and renames it into place; an
// existing `dir` (empty, or any directory with --force) is replaced only
// once everything is written. A failure leaves `dir` as it was and
// removes what was written, and any folders made to hold `dir`.
static bool writeSceneInPlace(const std::string& dir, const Scene& scene,
                              const SphereSampling& sampling,
                              const MappedShape shapes[kShapeCount], TgaEncoding encoding,
                              std::FILE* err, StageTimes& times, std::string& error) {
  StagingFolder staging;
  std::string reason;
  if (!makeStagingFolder(dir, MissingFolders::kMake, staging, reason)) {
    error = describeDir(dir) + "cannot make a folder beside it (" + reason + ")";
    return false;
  }
  bool written = writeSceneFolder(stagedPath(staging, kStagedSceneName), scene, sampling, shapes,
                                  encoding, err, times, error);
  const Clock::time_point stage = Clock::now();
  if (written && !placeStaged(staging, kStagedSceneName, dir, reason)) {
    error = describeDir(dir) + "cannot be put in place (" + reason + ")";
    written = false;
  }
  releaseStaging(staging);
  times.write += secondsSince(stage);
  return written;
}

// One mesh read, checked and mapped onto the sphere, with its landmarks
// made vertices of it first.
struct ShapeInput {
  Vec3dArray landmarkPoints;          // as given, in the file's coordinates
  std::vector<std::string> landmarkNames;
  LandmarkPlacement placement;
  MeshWithMap input;
  MeshReadReport readReport;
  int flippedFaceCount = 0;
  bool throughWorkingMesh = false;  // mapped through a smaller working mesh
  double readSeconds = 0.0;
  double mapSeconds = 0.0;
  bool good = false;
  std::string error;
};

// Reads and checks one mesh and makes its landmarks vertices of it.
static bool readShape(const std::string& path, const char* letter, int maxVertexCount,
                      std::FILE* err, ShapeInput& shape, std::string& error) {
  const Clock::time_point start = Clock::now();
  announce(err, std::string("reading ") + letter + " (" + path + ")");
  if (!readMesh(path, shape.input.mesh, shape.readReport, error, maxVertexCount)) return false;
  MeshCheckReport checkReport;
  if (!checkMesh(path, shape.input.mesh, checkReport, error)) return false;
  if (checkReport.reorientedFaceCount > 0) {
    announce(err, path + ": reoriented " + std::to_string(checkReport.reorientedFaceCount) +
                      " faces to agree with their neighbours");
  }
  if (checkReport.turnedInsideOut) announce(err, path + ": was inside out; turned every face");
  if (!shape.landmarkPoints.empty() &&
      !insertLandmarks(path, shape.landmarkPoints, shape.landmarkNames, shape.input.mesh,
                       shape.placement, error)) {
    return false;
  }
  shape.readSeconds = secondsSince(start);
  return true;
}

// Maps one read mesh onto the sphere, through a working mesh when it is
// large.
static bool mapShape(const std::string& path, const char* letter, int workingVertexCount,
                     std::FILE* err, ShapeInput& shape, std::string& error) {
  const Clock::time_point start = Clock::now();
  MeshWithMap& input = shape.input;
  announce(err, std::string("mapping ") + letter + " onto the sphere (" +
                    std::to_string(countVertices(input.mesh)) + " vertices)");
  ProgressPrinter printer;
  printer.err = err;
  printer.prefix = std::string(kCommandName) + ": mapping " + letter;
  const SphereMapProgress progress = [&printer](const char* stage, double fraction) {
    printer.report(stage, fraction);
  };
  LargeSphereMapFigures largeFigures;
  if (!computeLargeSphereMap(path, input.mesh, workingVertexCount, input.spherePoints, largeFigures,
                             progress, error)) {
    return false;
  }
  const SphereMapFigures& figures = largeFigures.map;
  shape.throughWorkingMesh = largeFigures.workingVertexCount > 0;
  if (largeFigures.workingVertexCount > 0) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "mapped %s through a working mesh of %d vertices (reduce %.1f s, map %.1f s, "
                  "carry %.1f s, split %.1f s, settle %.1f s)",
                  letter, largeFigures.workingVertexCount, largeFigures.reduceSeconds,
                  largeFigures.workingMapSeconds, largeFigures.carrySeconds, largeFigures.splitSeconds,
                  largeFigures.pullSeconds);
    std::string line = text;
    if (largeFigures.spreadSplitCount > 0) {
      line += "; " + std::to_string(largeFigures.spreadSplitCount) +
              " splits spread out a crowded region first";
    }
    if (largeFigures.smallerWorkingMeshCount > 0) {
      line += "; working mesh made again " + std::to_string(largeFigures.smallerWorkingMeshCount) +
              " times, half as large each time";
    }
    announce(err, line);
  } else if (!largeFigures.wholeMapReason.empty()) {
    announce(err, "mapped " + std::string(letter) + " whole: " + largeFigures.wholeMapReason);
  }
  shape.flippedFaceCount = figures.flippedFaceCount;
  shape.mapSeconds = secondsSince(start);
  if (figures.flippedFaceCount > 0) {
    error = "mesh: " + path + ": the spherical map folds " +
            std::to_string(figures.flippedFaceCount) + " faces";
    return false;
  }
  return true;
}

static void readShapeInto(const std::string& path, const char* letter, int maxVertexCount,
                          std::FILE* err, ShapeInput& shape) {
  shape.good = readShape(path, letter, maxVertexCount, err, shape, shape.error);
}

static void mapShapeInto(const std::string& path, const char* letter, int workingVertexCount,
                         std::FILE* err, ShapeInput& shape) {
  shape.good = mapShape(path, letter, workingVertexCount, err, shape, shape.error);
}

static std::string formatPercent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g%%", fraction * kPercent);
  return text;
}

// Folded sample triangles of both shapes on `sampling`.
static int countFolds(const SphereSampling& sampling, const SampledScene& sampled,
                      const MappedShape shapes[kShapeCount], const SurfaceTree meshTrees[kShapeCount]) {
  int folded = 0;
  for (int s = 0; s < kShapeCount; ++s) {
    folded += countFoldedSamples(sampling, sampled.grids[s], shapes[s], meshTrees[s]);
  }
  return folded;
}

// Whether the relaxed sampling at `level` (relaxSphereSampling without
// pins), which the import would keep only where it fares no worse than
// `regular` (the grid at `level`, with `regularFolds` folded sample
// triangles, some), leaves no folded sample triangle. Coverage, the costly
// measure, is taken only when the relaxed sampling has no folds.
static bool isRelaxedFoldFree(const BaseMesh& base, int level, const MappedShape shapes[kShapeCount],
                              const SurfaceTree meshTrees[kShapeCount], const SphereSampling& regular,
                              const SampledScene& regularSampled) {
  SampleRelaxationFigures relaxation;
  const SphereSampling sampling = relaxSphereSampling(base, level, shapes, {}, relaxation);
  const SampledScene sampled = sampleScene(sampling, shapes);
  if (countFolds(sampling, sampled, shapes, meshTrees) > 0) return false;
  ImportFigures regularFigures;
  ImportFigures relaxedFigures;
  measureSampling(regular, regularSampled, shapes, meshTrees, regularFigures);
  measureSampling(sampling, sampled, shapes, meshTrees, relaxedFigures);
  return isNoWorse(relaxedFigures, regularFigures);
}

// The warning for folds that remain: their counts and whether the next
// finer level, sampled as the import samples (relaxed or on the regular
// grid), leaves none. Only one level is tried: each costs four times the
// one before, and folds on thin parts rarely go away with a single level.
// The regular grid there is sampled and counted in little time; relaxed
// samples there cost about four times the import's own sampling, which on
// meshes mapped through a working mesh (`large`) would be most of the
// import, so for those they are not made and the warning says so.
static std::string describeRemainingFolds(const ImportCommandOptions& options, const BaseMesh& base,
                                          const MappedShape shapes[kShapeCount],
                                          const SurfaceTree meshTrees[kShapeCount],
                                          const ImportFigures& figures, bool relaxed, bool large) {
  std::string text = "warning: " + std::to_string(figures.foldedSampleCount[0]) + " sample triangles of A and " +
                     std::to_string(figures.foldedSampleCount[1]) + " of B stay folded at level " +
                     std::to_string(options.maxLevel) + "; ";
  const int level = options.maxLevel + 1;
  if (level > kMaxSupportedLevel) return text + "no finer level can be made";
  const std::string levelText = std::to_string(level);
  const SphereSampling regular = makeSphereSampling(base, level);
  const SampledScene regularSampled = sampleScene(regular, shapes);
  const int regularFolds = countFolds(regular, regularSampled, shapes, meshTrees);
  if (regularFolds == 0) return text + "--level " + levelText + " has none";
  if (!relaxed) return text + "levels up to " + levelText + " fold too";
  if (large) {
    return text + "the regular grid at level " + levelText + " folds " + std::to_string(regularFolds) +
           " (relaxed samples there were not tried on meshes mapped through a working mesh: they "
           "cost about four times the sampling)";
  }
  if (isRelaxedFoldFree(base, level, shapes, meshTrees, regular, regularSampled)) {
    return text + "--level " + levelText + " has none";
  }
  return text + "levels up to " + levelText + " fold too";
}

// Per landmark pair, for the summary.
struct LandmarkFigures {
  std::vector<std::string> names;
  DoubleArray distances[kShapeCount];      // given point to its mesh, relative to the diagonal
  DoubleArray sceneResiduals[kShapeCount]; // grid point to the landmark, relative to the diagonal
};

static void printLandmarks(std::FILE* out, const CorrespondenceReport& report,
                           const LandmarkFigures& landmarks) {
  if (landmarks.names.empty()) return;
  std::fprintf(out,
               "  landmarks: %zu pairs meeting at %.3g of the way from B's map to A's; A's map "
               "warped in %d steps (%d shortened, %d vertices added), B's in %d (%d, %d); distance "
               "from mesh A, B; residual on the sphere; in the scene at t = 0, 1 (relative to the "
               "bounding-box diagonal):\n",
               landmarks.names.size(), report.meetingShare, report.warp[0].stepCount,
               report.warp[0].shortenedCount, report.warp[0].splitVertexCount,
               report.warp[1].stepCount, report.warp[1].shortenedCount,
               report.warp[1].splitVertexCount);
  for (size_t i = 0; i < landmarks.names.size(); ++i) {
    std::fprintf(out, "    %s: %s, %s; sphere %.3g; scene %.3g, %.3g\n", landmarks.names[i].c_str(),
                 formatPercent(landmarks.distances[0][i]).c_str(),
                 formatPercent(landmarks.distances[1][i]).c_str(), report.sphereResiduals[i],
                 landmarks.sceneResiduals[0][i], landmarks.sceneResiduals[1][i]);
  }
}

static void printSummary(std::FILE* out, const ImportCommandOptions& options,
                         const CorrespondenceReport& report, const ImportFigures& figures,
                         const LandmarkFigures& landmarks, const StageTimes& times,
                         double totalSeconds) {
  std::fprintf(out, "%s: wrote %s: %d patches at level %d, %d control vertices, keys 0 and 1\n",
               kCommandName, options.outputDir.c_str(), options.patchCount, options.maxLevel,
               options.patchCount == kSphereBasePatchCount ? 18 : 34);
  const std::string paths[kShapeCount] = {options.meshA, options.meshB};
  for (int s = 0; s < kShapeCount; ++s) {
    std::fprintf(out,
                 "  %s %s: %d vertices (%d welded, %d split at pinch points); map: %d flipped "
                 "faces, %d after centring (area centroid %.3g -> %.3g in %d steps)\n",
                 kShapeLetters[s], paths[s].c_str(), figures.vertexCount[s],
                 figures.weldedVertexCount[s], figures.splitVertexCount[s],
                 figures.flippedFaceCount[s], report.foldedFaceCount[s],
                 report.centring[s].startOffset, report.centring[s].endOffset,
                 report.centring[s].stepCount);
    const std::string stop = describeCentringStop(report.centring[s]);
    if (!stop.empty()) std::fprintf(out, "    %s\n", stop.c_str());
  }
  std::fprintf(out, "  coverage at level %d: A %s, B %s of the bounding-box diagonal\n",
               options.maxLevel, formatPercent(figures.coverage[0]).c_str(),
               formatPercent(figures.coverage[1]).c_str());
  std::fprintf(out, "  folded sample triangles: A %d, B %d of %d each (%s)\n",
               figures.foldedSampleCount[0], figures.foldedSampleCount[1],
               figures.sampleTriangleCount,
               figures.keptRegularSampling ? "regular grid; relaxing it fared worse"
                                           : "relaxed samples");
  printLandmarks(out, report, landmarks);
  std::fprintf(out,
               "  time: read and check A %.2f s, B %.2f s; sphere maps A %.2f s, B %.2f s "
               "(both %.2f s side by side); correspondence %.2f s, sampling %.2f s, "
               "atlases %.2f s, measures %.2f s, writing %.2f s, total %.2f s\n",
               times.read[0], times.read[1], times.map[0], times.map[1], times.readAndMap,
               times.align, times.sample, times.bake, times.measure, times.write, totalSeconds);
  std::fprintf(out, "  peak memory: %.0f MB once both maps were made, %.0f MB in all\n",
               times.peakAfterMapMegabytes, readPeakMegabytes());
}

int runImportCommand(const ImportCommandOptions& options, std::FILE* out, std::FILE* err) {
  const Clock::time_point start = Clock::now();
  std::string error;
  if (options.maxLevel < 0 || options.maxLevel > kMaxSupportedLevel) {
    return failWith(err, std::string(kCommandName) + ": --level must be 0.." +
                         std::to_string(kMaxSupportedLevel) + ", found " +
                         std::to_string(options.maxLevel));
  }
  if (options.patchCount != kSphereBasePatchCount &&
      options.patchCount != kFineSphereBasePatchCount) {
    return failWith(err, std::string(kCommandName) + ": --patches must be 32 or 64, found " +
                         std::to_string(options.patchCount));
  }
  if (!checkOutputDir(options.outputDir, options.force, error)) return failWith(err, error);

  StageTimes times;
  ImportFigures figures;
  const std::string paths[kShapeCount] = {options.meshA, options.meshB};
  Clock::time_point stage = Clock::now();
  ShapeInput shapeInputs[kShapeCount];
  LandmarkFigures landmarks;
  if (!options.landmarks.empty()) {
    std::vector<LandmarkPair> pairs;
    if (!readLandmarks(options.landmarks, pairs, error)) return failWith(err, error);
    for (const LandmarkPair& pair : pairs) {
      landmarks.names.push_back(pair.name);
      for (int s = 0; s < kShapeCount; ++s) {
        shapeInputs[s].landmarkPoints.push_back(pair.points[s]);
        shapeInputs[s].landmarkNames.push_back(pair.name);
      }
    }
    announce(err, "read " + std::to_string(pairs.size()) + " landmark pairs from " +
                      options.landmarks);
  }
  // Meshes much larger than the samples need are mapped through a working
  // mesh sized by the sample triangles of one shape.
  const int sampleTriangleCount = options.patchCount << (2 * options.maxLevel);
  const int workingVertexCount = computeWorkingVertexCount(sampleTriangleCount);
  // Both meshes are read and checked, side by side, before either is
  // mapped: a mesh that cannot be imported is refused before any map.
  std::thread readSecond(readShapeInto, std::cref(paths[1]), kShapeLetters[1], options.maxVertexCount,
                         err, std::ref(shapeInputs[1]));
  readShapeInto(paths[0], kShapeLetters[0], options.maxVertexCount, err, shapeInputs[0]);
  readSecond.join();
  for (int s = 0; s < kShapeCount; ++s) {
    if (!shapeInputs[s].good) return failWith(err, shapeInputs[s].error);
  }
  std::thread mapSecond(mapShapeInto, std::cref(paths[1]), kShapeLetters[1], workingVertexCount, err,
                        std::ref(shapeInputs[1]));
  mapShapeInto(paths[0], kShapeLetters[0], workingVertexCount, err, shapeInputs[0]);
  mapSecond.join();
  times.readAndMap = secondsSince(stage);
  times.peakAfterMapMegabytes = readPeakMegabytes();
  MeshWithMap inputs[kShapeCount];
  for (int s = 0; s < kShapeCount; ++s) {
    if (!shapeInputs[s].good) return failWith(err, shapeInputs[s].error);
    inputs[s] = std::move(shapeInputs[s].input);
    figures.vertexCount[s] = countVertices(inputs[s].mesh);
    figures.weldedVertexCount[s] = shapeInputs[s].readReport.weldedVertexCount;
    figures.splitVertexCount[s] = shapeInputs[s].readReport.splitVertexCount;
    figures.flippedFaceCount[s] = shapeInputs[s].flippedFaceCount;
    times.read[s] = shapeInputs[s].readSeconds;
    times.map[s] = shapeInputs[s].mapSeconds;
  }

  stage = Clock::now();
  announce(err, "aligning the two maps");
  CorrespondenceOptions correspondence;
  for (int s = 0; s < kShapeCount; ++s) correspondence.up[s] = options.up[s];
  correspondence.keepUpright = options.upGiven;
  correspondence.rotateADegrees = options.rotateADegrees;
  correspondence.rotateBDegrees = options.rotateBDegrees;
  correspondence.keepCoordinates = options.keepCoordinates;
  for (int s = 0; s < kShapeCount; ++s) {
    correspondence.landmarkVertices[s] = shapeInputs[s].placement.vertices;
    const double diagonal = shapeInputs[s].placement.diagonal;
    for (double distance : shapeInputs[s].placement.distances) {
      landmarks.distances[s].push_back(diagonal > 0.0 ? distance / diagonal : 0.0);
    }
  }
  correspondence.landmarkNames = landmarks.names;
  MappedShape shapes[kShapeCount];
  CorrespondenceReport report;
  if (!prepareShapes(inputs, paths, correspondence, shapes, report, error)) {
    return failWith(err, error);
  }
  for (int s = 0; s < kShapeCount; ++s) {
    if (report.foldedFaceCount[s] > 0) {
      return failWith(err, "mesh: " + paths[s] + ": the centred spherical map folds " +
                           std::to_string(report.foldedFaceCount[s]) + " faces");
    }
    const std::string stop = describeCentringStop(report.centring[s]);
    if (!stop.empty()) announce(err, std::string("warning: ") + kShapeLetters[s] + ": " + stop);
  }
  times.align = secondsSince(stage);

  stage = Clock::now();
  announce(err, "sampling " + std::to_string(options.patchCount) + " patches at level " +
                    std::to_string(options.maxLevel));
  const BaseMesh base = makeSphereBaseMesh(options.patchCount);
  SampleRelaxationFigures relaxation;
  // Each landmark's nearest grid point is pinned on its sphere point while
  // the samples relax around it, so the sampling (and the atlases baked
  // from it) already holds the landmarks; the snap then only makes their
  // positions exact.
  std::vector<PinnedSample> pins;
  for (const Vec3d& direction : report.landmarkDirections) {
    pins.push_back({kNearestGridPoint, 0, direction});
  }
  SphereSampling sampling = relaxSphereSampling(base, options.maxLevel, shapes, pins, relaxation);
  SampledScene sampled = sampleScene(sampling, shapes);
  Vec3dArray landmarkPositions[kShapeCount];
  std::vector<LandmarkGridPoint> landmarkGridPoints;
  if (!landmarks.names.empty()) {
    for (int s = 0; s < kShapeCount; ++s) {
      for (int v : correspondence.landmarkVertices[s]) {
        landmarkPositions[s].push_back(shapes[s].mesh.positions[static_cast<size_t>(v)]);
      }
    }
    if (!snapLandmarksToGrid(sampling, report.landmarkDirections, landmarkPositions,
                             landmarks.names, sampled, landmarkGridPoints, error)) {
      return failWith(err, error);
    }
  }
  Scene scene = makeImportedScene(sampled);
  if (!landmarks.names.empty()) {
    measureLandmarkResiduals(scene, landmarkGridPoints, landmarkPositions, landmarks.sceneResiduals);
    for (int s = 0; s < kShapeCount; ++s) {
      const double diagonal = computeBoxDiagonal(shapes[s].mesh.positions);
      for (double& residual : landmarks.sceneResiduals[s]) {
        residual /= diagonal > 0.0 ? diagonal : 1.0;
      }
    }
  }
  times.sample = secondsSince(stage);

  stage = Clock::now();
  announce(err, "measuring coverage and folds");
  SurfaceTree meshTrees[kShapeCount];
  for (int s = 0; s < kShapeCount; ++s) {
    meshTrees[s] = buildSurfaceTree(shapes[s].mesh.positions, shapes[s].mesh.triangles);
  }
  measureSampling(sampling, sampled, shapes, meshTrees, figures);
  if (landmarks.names.empty()) {
    // The relaxed sampling is kept only where it samples no worse than
    // the regular grid.
    const SphereSampling regular = makeSphereSampling(base, options.maxLevel);
    const SampledScene regularSampled = sampleScene(regular, shapes);
    ImportFigures regularFigures = figures;
    measureSampling(regular, regularSampled, shapes, meshTrees, regularFigures);
    if (!isNoWorse(figures, regularFigures)) {
      sampling = regular;
      sampled = regularSampled;
      scene = makeImportedScene(sampled);
      figures = regularFigures;
      figures.keptRegularSampling = true;
      announce(err, "the relaxed samples fared worse than the regular grid; keeping the grid");
    }
  }
  if (figures.foldedSampleCount[0] + figures.foldedSampleCount[1] > 0) {
    const bool large = shapeInputs[0].throughWorkingMesh || shapeInputs[1].throughWorkingMesh;
    announce(err, describeRemainingFolds(options, base, shapes, meshTrees, figures, landmarks.names.empty(),
                                         large));
  }
  times.measure = secondsSince(stage);

  const TgaEncoding encoding = options.runLength ? TgaEncoding::kRunLength : TgaEncoding::kRaw;
  if (!writeSceneInPlace(options.outputDir, scene, sampling, shapes, encoding, err, times, error)) {
    return failWith(err, error);
  }

  printSummary(out, options, report, figures, landmarks, times, secondsSince(start));
  return kExitSuccess;
}
