// prelune-render: draws Prelune scenes without a window (an offscreen GL
// context), writes the frames as PNG files, one contact sheet or one clip
// (MP4, WebM, GIF), exports the evaluated surface as OBJ and the whole
// morph as glTF, and measures frame times. Run with --help.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/scene.h"
#include "app/state.h"
#include "core/memory.h"
#include "export/gltf.h"
#include "export/morph_mesh.h"
#include "export/obj.h"
#include "image/tga.h"
#include "app/frame.h"
#include "patch/level.h"
#include "render/atlas.h"
#include "render/extensions.h"
#include "scene/place.h"
#include "scene/scene_file.h"
#include "tools/render/contact_sheet.h"
#include "tools/render/cycle_run.h"
#include "tools/render/frame_bench.h"
#include "tools/render/options.h"
#include "tools/render/output_names.h"
#include "tools/render/png_writer.h"
#include "tools/render/render_session.h"
#include "tools/tool_exit.h"
#include "video/clip_writer.h"

namespace {

namespace fs = std::filesystem;

// The tool's one line on a failure, named after the program.
int fail(const std::string& message) {
  return failWith(stderr, std::string(kRenderProgramName) + ": " + message);
}

// Output paths are taken relative to the folder the program was started
// in, before it moves into the data folder.
void makeOutputPathsAbsolute(RenderOptions& options) {
  for (std::string* path :
       {&options.outPattern, &options.sheetPath, &options.objPath, &options.gltfPath,
        &options.videoPath}) {
    if (!path->empty()) *path = fs::absolute(*path).string();
  }
}

// The renderer reads the atlases from the working directory and ends the
// program with a line on standard output when a pair cannot be used;
// checking every pair first, with the renderer's own check, gives the
// tool's line on standard error, naming the files in the data folder.
bool checkAtlasFiles(const std::string& dataDir, const std::vector<int>& sizeIndices,
                     std::string& error) {
  for (int sizeIndex : sizeIndices) {
    AtlasPair pair;
    if (!readAtlasPair(sizeIndex, dataDir, pair, error)) return false;
  }
  return true;
}

// Size indices of the start-up atlas and of those the options switch to.
std::vector<int> atlasSizeIndicesUsed(const RenderOptions& options) {
  std::vector<int> textureSizes;
  if (options.cycleFrames > 0) {
    textureSizes.push_back(options.textureSize);
    for (int size = nextCycleAtlasSize(options.textureSize); size != options.textureSize;
         size = nextCycleAtlasSize(size)) {
      textureSizes.push_back(size);
    }
  } else if (options.bench) {
    for (const BenchSetting& setting : makeBenchSettings(appState.scene.maxLevel)) {
      textureSizes.push_back(setting.textureSize);
    }
  } else {
    textureSizes.push_back(options.textureSize);
  }
  std::vector<int> indices = {kStartupAtlasSizeIndex};
  for (int textureSize : textureSizes) {
    const int sizeIndex = findAtlasSizeIndex(textureSize);
    if (std::find(indices.begin(), indices.end(), sizeIndex) == indices.end()) {
      indices.push_back(sizeIndex);
    }
  }
  return indices;
}

// The scene's patches at the display level the options choose, for the
// exports.
std::vector<Patch> copyPatchesAtLevel(const Scene& scene, const RenderOptions& options) {
  std::vector<Patch> patches = scene.patches;
  const int level = options.level != kLevelNotGiven ? options.level : appState.displayLevel;
  for (Patch& patch : patches) selectLevel(patch, level);
  return patches;
}

// Draws every frame the options ask for and hands each to the PNG files,
// the sheet and the clip. The forward frames are drawn as the viewer draws
// them (a running morph for --frames); the way back of --loop as still
// frames of the same t, which draw the same pictures.
bool drawFrames(const RenderOptions& options, std::string& error) {
  std::vector<Picture> thumbnails; // for the sheet, kept small while drawing
  std::vector<double> times;
  Picture picture; // every frame is read into the same storage
  const std::vector<double> frameTimes = computeFrameTimes(options);
  const bool runningMorph = options.frameCount > 0;
  const int forwardFrames = countForwardFrames(options);
  const int frameTotal = static_cast<int>(frameTimes.size());
  const bool cycling = options.cycleFrames > 0;
  const bool clipping = !options.videoPath.empty();
  ClipWriter clip;
  if (clipping) {
    const ClipSettings settings = {options.videoPath, options.width, options.height,
                                   clipFrameRate(options)};
    if (!openClip(settings, clip, error)) return false;
  }
  const auto giveUp = [&clip]() {
    abandonClip(clip);
    return false;
  };
  if (runningMorph) startMorph();
  for (int frame = 0; frame < frameTotal; ++frame) {
    if (cycling && frame % options.cycleFrames == 0) {
      if (frame > 0) {
        startMorph();
        selectAtlasSize(nextCycleAtlasSize(appState.textureSize));
      }
      std::printf("%s\n", formatCycleLine(CycleLine::kStart, frame, appState.textureSize,
                                          readResidentKilobytes()).c_str());
      std::fflush(stdout);
    }
    double t = 0.0;
    if (runningMorph && frame < forwardFrames) {
      t = nextFrameMorphParameter();
      drawViewerFrame();
    } else {
      t = frameTimes[frame];
      drawStillFrame(t);
    }
    readFramePicture(options.width, options.height, picture);
    if (cycling) reportGlError();
    if (!options.outPattern.empty() &&
        !writePng(formatOutputName(options.outPattern, frame, t), picture, error)) {
      return giveUp();
    }
    if (clipping && !addClipFrame(clip, picture.pixels.data(), error)) return false;
    if (!options.sheetPath.empty()) {
      thumbnails.push_back(shrinkToThumbnail(picture));
      times.push_back(t);
    }
  }
  if (!options.sheetPath.empty() &&
      !writePng(options.sheetPath, makeContactSheet(thumbnails, times), error)) {
    return giveUp();
  }
  if (clipping && !finishClip(clip, error)) return false;
  if (cycling) {
    std::printf("%s\n", formatCycleLine(CycleLine::kEnd, frameTotal, appState.textureSize,
                                        readResidentKilobytes()).c_str());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  keepLargeBlocksMapped();
  RenderOptions options;
  std::string error;
  if (!parseRenderOptions(argc, argv, options, error)) return fail(error);
  if (options.help) {
    std::fputs(renderUsage().c_str(), stdout);
    return kExitSuccess;
  }
  makeOutputPathsAbsolute(options);

  std::error_code failure;
  const fs::file_status dataStatus = fs::status(options.dataDir, failure);
  if (!fs::exists(dataStatus)) {
    return fail("data folder \"" + options.dataDir + "\" not found");
  }
  if (!fs::is_directory(dataStatus)) {
    return fail("data folder \"" + options.dataDir + "\" is not a folder");
  }
  const std::string scenePath = (fs::path(options.dataDir) / kDefaultSceneFile).string();
  Scene scene;
  if (readScene(scenePath, scene, error) != SceneReadResult::kRead) return fail(error);
  if (options.level != kLevelNotGiven && options.level > scene.maxLevel) {
    return fail("--level: " + std::to_string(options.level) + " is above the scene's finest level " +
                std::to_string(scene.maxLevel));
  }

  if (!options.objPath.empty()) {
    const double t = options.frameCount > 0 ? 0.0 : options.times.front();
    std::vector<Patch> surface = copyPatchesAtLevel(scene, options);
    evaluatePatchesAt(surface, scene.controlMesh, t, options.interpolationMode);
    if (!writeSurfaceObj(options.objPath, surface, t, error)) return fail(error);
  }
  if (!options.gltfPath.empty()) {
    std::vector<Patch> surface = copyPatchesAtLevel(scene, options);
    MorphMesh mesh;
    buildMorphMesh(surface, scene.controlMesh, options.interpolationMode, mesh);
    GltfSettings settings;
    settings.duration = options.gltfSeconds;
    settings.generator = kRenderProgramName;
    if (!writeMorphGltf(options.gltfPath, mesh, settings, error)) return fail(error);
  }
  if (!needsGlContext(options)) return kExitSuccess;

  installScene(scene, appState);
  if (options.level != kLevelNotGiven) selectDisplayLevel(options.level);
  appState.interpolationMode = options.interpolationMode;

  if (!checkAtlasFiles(options.dataDir, atlasSizeIndicesUsed(options), error)) return fail(error);
  if (chdir(options.dataDir.c_str()) != 0) {
    return fail("cannot enter the data folder \"" + options.dataDir + "\"");
  }
  OffscreenContext context;
  if (!startRenderSession(options.width, options.height, context, error)) return fail(error);
  applyViewSettings(options);

  if (options.bench) {
    std::fputs(runFrameBench(options.benchFrames, options.width, options.height).c_str(), stdout);
  } else if (!drawFrames(options, error)) {
    releaseNormalMaps();
    releaseOffscreenContext(context);
    return fail(error);
  }
  releaseNormalMaps();
  releaseOffscreenContext(context);
  return kExitSuccess;
}
