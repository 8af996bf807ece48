// prelune-render: draws Prelune scenes without a window (an offscreen GL
// context), writes the frames as PNG files or one contact sheet, exports
// the evaluated surface as OBJ and the whole morph as glTF, and measures
// frame times. Run with --help.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/scene.h"
#include "app/state.h"
#include "export/gltf.h"
#include "export/morph_mesh.h"
#include "export/obj.h"
#include "image/tga.h"
#include "morph/frame.h"
#include "patch/level.h"
#include "scene/place.h"
#include "scene/scene_file.h"
#include "render/atlas.h"
#include "tools/render/contact_sheet.h"
#include "tools/render/frame_bench.h"
#include "tools/render/options.h"
#include "tools/render/output_names.h"
#include "tools/render/png_writer.h"
#include "tools/render/render_session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSmallAtlasSize = 256;
constexpr int kBenchLargeAtlasSize = 1024;

int fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kRenderProgramName, message.c_str());
  return EXIT_FAILURE;
}

// Output paths are taken relative to the folder the program was started
// in, before it moves into the data folder.
void makeOutputPathsAbsolute(RenderOptions& options) {
  for (std::string* path :
       {&options.outPattern, &options.sheetPath, &options.objPath, &options.gltfPath}) {
    if (!path->empty()) *path = fs::absolute(*path).string();
  }
}

// Decodes one atlas image as the renderer will.
bool readAtlasImage(const fs::path& path, TgaImage& image, std::string& error) {
  std::error_code ignored;
  if (!fs::is_regular_file(path, ignored)) {
    error = path.string() + ": normal-map image not found";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path.string() + ": cannot open the normal-map image";
    return false;
  }
  const bool decoded = readTga(file, path.c_str(), image, &error);
  std::fclose(file);
  return decoded;
}

// The renderer reads the atlases from the working directory and ends the
// program with a line on standard output when a pair cannot be used;
// checking every pair first gives the tool's own line on standard error.
bool checkAtlasFiles(const std::string& dataDir, const std::vector<int>& sizes,
                     std::string& error) {
  for (int size : sizes) {
    const int sizeIndex = findAtlasSizeIndex(size);
    const fs::path startPath = fs::path(dataDir) / startAtlasFileName(sizeIndex);
    const fs::path endPath = fs::path(dataDir) / endAtlasFileName(sizeIndex);
    TgaImage start;
    TgaImage end;
    if (!readAtlasImage(startPath, start, error) || !readAtlasImage(endPath, end, error)) {
      return false;
    }
    error = describeAtlasMismatch(startPath.c_str(), start, endPath.c_str(), end);
    if (!error.empty()) return false;
  }
  return true;
}

// The start-up atlas, and the one the options switch to when it differs.
std::vector<int> atlasSizesUsed(const RenderOptions& options) {
  const int otherSize = options.bench ? kBenchLargeAtlasSize : options.textureSize;
  if (otherSize == kSmallAtlasSize) return {kSmallAtlasSize};
  return {kSmallAtlasSize, otherSize};
}

// The scene's patches at the display level the options choose, for the
// exports.
std::vector<Patch> copyPatchesAtLevel(const Scene& scene, const RenderOptions& options) {
  std::vector<Patch> patches = scene.patches;
  const int level = options.level != kLevelNotGiven ? options.level : appState.displayLevel;
  for (Patch& patch : patches) selectLevel(patch, level);
  return patches;
}

bool drawFrames(const RenderOptions& options, std::string& error) {
  std::vector<Picture> thumbnails; // for the sheet, kept small while drawing
  std::vector<double> times;
  const bool runningMorph = options.frameCount > 0;
  const int frameTotal =
      runningMorph ? options.frameCount : static_cast<int>(options.times.size());
  if (runningMorph) startMorph();
  for (int frame = 0; frame < frameTotal; ++frame) {
    double t = 0.0;
    if (runningMorph) {
      t = nextFrameMorphParameter();
      drawViewerFrame();
    } else {
      t = options.times[frame];
      drawStillFrame(t);
    }
    const Picture picture = readFramePicture(options.width, options.height);
    if (!options.outPattern.empty() &&
        !writePng(formatOutputName(options.outPattern, frame, t), picture, error)) {
      return false;
    }
    if (!options.sheetPath.empty()) {
      thumbnails.push_back(shrinkToThumbnail(picture));
      times.push_back(t);
    }
  }
  if (!options.sheetPath.empty() &&
      !writePng(options.sheetPath, makeContactSheet(thumbnails, times), error)) {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  RenderOptions options;
  std::string error;
  if (!parseRenderOptions(argc, argv, options, error)) return fail(error);
  if (options.help) {
    std::fputs(renderUsage().c_str(), stdout);
    return EXIT_SUCCESS;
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
  if (!needsGlContext(options)) return EXIT_SUCCESS;

  installScene(scene, appState);
  if (options.level != kLevelNotGiven) selectDisplayLevel(options.level);
  appState.interpolationMode = options.interpolationMode;

  if (!checkAtlasFiles(options.dataDir, atlasSizesUsed(options), error)) return fail(error);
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
  return EXIT_SUCCESS;
}
