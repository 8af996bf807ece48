#pragma once

#include <string>

#include "export/morph_mesh.h"

// What the exported animation and its morph are called.
constexpr const char* kMorphAnimationName = "morph";
constexpr const char* kSurfaceName = "surface";

// The two glTF 2.0 containers, chosen by the file name's extension (either
// case): ".glb" one binary file; ".gltf" JSON with its buffer in a ".bin"
// file of the same base name beside it.
enum class GltfFormat { kBinary, kText, kUnknown };
GltfFormat findGltfFormat(const std::string& path);

// The buffer file that a ".gltf" export writes beside `path`: the same
// path with ".bin" in place of the extension.
std::string findGltfBufferPath(const std::string& path);

struct GltfSettings {
  double duration = 1.0;  // seconds the animation takes from t = 0 to t = 1; above 0
  std::string generator;  // asset.generator
};

// Writes `mesh` as a glTF 2.0 asset: one scene with one node holding one
// mesh of one triangle primitive (POSITION at t = 0, unit NORMAL, 32-bit
// indices), one morph target per entry of mesh.targets (POSITION and
// NORMAL deltas, named in mesh.extras.targetNames after their interval of
// t) and the animation kMorphAnimationName, whose one LINEAR sampler
// drives the node's weights through mesh.breakTimes scaled to
// `settings.duration` seconds: at break k the weights of targets 0 .. k-1
// are 1 and the others 0. Floats are the doubles rounded to nearest.
// Nothing appears at `path` (or its ".bin") unless the whole asset was
// written: the files are made in a temporary folder beside it and renamed
// into place. Returns false with a one-line message naming the file when
// the name has no glTF extension, the mesh has no triangles, break times
// fall together as float seconds, or the files cannot be written.
bool writeMorphGltf(const std::string& path, const MorphMesh& mesh, const GltfSettings& settings,
                    std::string& error);
