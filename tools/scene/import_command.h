#pragma once

#include <cstdio>
#include <string>

#include "core/vec3d.h"
#include "import/pose.h"
#include "mesh/read.h"

// Options of `prelune-scene import A B DIR [--level L] [--patches 32|64]
// [--up AXIS[,AXIS]] [--rotate-a DEGX,DEGY,DEGZ] [--rotate-b DEGX,DEGY,DEGZ]
// [--keep-coordinates] [--rle] [--force] [--max-vertices N]
// [--landmarks FILE|A.pp,B.pp]`.
struct ImportCommandOptions {
  std::string meshA;             // shape 0, the venus files
  std::string meshB;             // shape 1, the tiger files
  std::string outputDir;         // scene folder to make
  int maxLevel = 5;              // finest level of the patches
  int patchCount = 32;           // 32 or 64
  UpAxis up[2] = {UpAxis::kPlusY, UpAxis::kPlusY}; // axis of A and of B that points up
  bool upGiven = false;          // keep both standing: B is turned about the up axis only
  Vec3d rotateADegrees;          // turn of A once it stands up
  Vec3d rotateBDegrees;          // turn of B after the automatic alignment
  bool keepCoordinates = false;  // sample both meshes in their input coordinates
  bool runLength = false;        // write the atlases run-length encoded
  bool force = false;            // replace a non-empty DIR
  int maxVertexCount = kDefaultMaxVertexCount;  // larger meshes are refused from their header
  std::string landmarks;         // landmark text file or "A.pp,B.pp"; empty for none
};

// Makes the scene folder: reads and checks both meshes, maps each onto the
// sphere, makes the maps agree, samples both on one base mesh, bakes the
// six normal atlases and writes "veti.prl" and the atlases into a fresh
// folder beside DIR that is renamed into place at the end, so a failure at
// any point leaves no scene folder (and DIR as it was). Refuses a DIR that
// exists and is not an empty directory unless `force`, and never replaces
// anything but a directory. Prints progress to `err`, the summary (patch
// count, level, flipped faces of each map, coverage, folded sample
// triangles, time per stage) to `out`. With landmarks (readLandmarks),
// each is made a vertex of its mesh before the map is made, both maps are
// warped so that each pair meets on the sphere, and each becomes a grid
// point of the scene; the summary lists every pair. Returns 0, or 1 after
// one line on `err`.
int runImportCommand(const ImportCommandOptions& options, std::FILE* out, std::FILE* err);
