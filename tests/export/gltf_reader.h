#pragma once

#include <tiny_gltf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/vec3d.h"

// A glTF export read back with tinygltf's own loader, and its morph worked
// out the way a glTF viewer does, independently of the writer.

// Loads a .glb or .gltf (buffers beside it). False with the loader's
// message when it cannot.
bool readGltf(const std::string& path, tinygltf::Model& model, std::string& error);

// The values of a tightly packed FLOAT accessor, and of an UNSIGNED_INT one.
std::vector<float> readFloats(const tinygltf::Model& model, int accessor);
std::vector<std::uint32_t> readUints(const tinygltf::Model& model, int accessor);

// The weights channel of the first animation sampled at `seconds`: the
// sampler's LINEAR interpolation between its key frames, held at the first
// and last outside them. One weight per morph target.
std::vector<double> sampleWeights(const tinygltf::Model& model, double seconds);

// The attribute `attribute` ("POSITION" or "NORMAL") of the first
// primitive of the first mesh with `weights` applied: the base value plus
// each target's value times its weight, one per vertex. Empty when a
// target's count differs.
Vec3dArray computeMorphedVertices(const tinygltf::Model& model, const std::string& attribute,
                                  const std::vector<double>& weights);

// The first primitive of the first mesh with `weights` applied: base
// POSITION plus each target's POSITION times its weight, per triangle
// corner in index order (three entries per triangle).
Vec3dArray computeMorphedCorners(const tinygltf::Model& model, const std::vector<double>& weights);
