#pragma once

#include <cstdio>
#include <string>

#include "mesh/read.h"

// Options of `prelune-scene sphere MESH OUT.obj [--keep-coordinates]
// [--max-vertices N]`.
struct SphereCommandOptions {
  std::string meshPath;          // OBJ, OFF, PLY, STL or any format assimp reads
  std::string outputPath;        // OBJ written here
  bool keepCoordinates = false;  // skip centring and scaling
  int maxVertexCount = kDefaultMaxVertexCount;  // larger meshes are refused from their header
};

// Reads and checks the mesh, normalises it (unless keepCoordinates), maps it
// onto the unit sphere and writes the OBJ: the sphere point of every vertex
// and the checked, outward faces. Prints what reading and checking changed,
// the transform and the figures (flipped faces, area-ratio spread, worst
// ratio, time per stage) to `out`, and progress of stages running longer
// than a second to `err`. On failure prints one line to `err` and returns 1;
// returns 0 on success. A map with a flipped face is a failure.
int runSphereCommand(const SphereCommandOptions& options, std::FILE* out, std::FILE* err);
