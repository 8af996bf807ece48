/*
 * Builds the default scene in memory and writes it as one scene file plus two atlases for each
 * texture size. generateSceneFiles prepares the folder and the mesh, and writeAtlas paints and
 * stores one image. The first failure ends the run, and files written before it stay in place.
 */
#include "tools/scene/generate.h"

#include <filesystem>
#include <system_error>

#include "scene/atlas_files.h"
#include "scene/scene_file.h"
#include "tools/scene/atlas_painter.h"
#include "import/base_mesh.h"
#include "tools/scene/default_scene.h"
#include "tools/scene/shapes.h"


static std::string joinPath(const std::string& dir, const char* name) {
  return (std::filesystem::path(dir) / name).string();
}

static bool writeAtlas(const BaseMesh& mesh, int shape, int sizeIndex, const std::string& path,
                       TgaEncoding encoding, std::string& error) {
  const AtlasSize& size = kAtlasSizes[sizeIndex];
  const TgaImage image =
      paintNormalAtlas(mesh, shape, kDefaultSceneLevel, size.textureSize, size.tileInterior);
  return writeTga(path.c_str(), image, encoding, error);
}

bool generateSceneFiles(const std::string& dir, TgaEncoding encoding, std::string& error) {
  std::error_code failure;
  // This overload reports failure through the error_code instead of throwing; a directory that
  // already exists is not an error.
  std::filesystem::create_directories(dir, failure);
  if (failure) {
    error = "prelune-scene: " + dir + ": cannot create the directory (" + failure.message() + ")";
    return false;
  }
  // Scene and atlases share this mesh and kDefaultSceneLevel, so each tile is laid out for the
  // grid of its patch.
  const BaseMesh mesh = makeBaseMesh();
  const Scene scene = makeDefaultScene(mesh, kDefaultSceneLevel);
  if (!writeScene(joinPath(dir, kDefaultSceneFile), scene, error)) return false;
  for (int sizeIndex = kAtlasSizeCount - 1; sizeIndex >= 0; --sizeIndex) {
    if (!writeAtlas(mesh, kVenusShape, sizeIndex, joinPath(dir, startAtlasFileName(sizeIndex)),
                    encoding, error) ||
        !writeAtlas(mesh, kTigerShape, sizeIndex, joinPath(dir, endAtlasFileName(sizeIndex)),
                    encoding, error)) {
      return false;
    }
  }
  return true;
}
