#pragma once

#include <string>
#include <vector>

// The frame benchmark of prelune-render. Each setting runs a whole morph
// ("Start Morph", then frameCount frames) in the session's context and
// measures, per frame:
//   frame:   onDisplay (clear, drawScene, renderFrame) + glFinish, the
//            whole frame as the viewer draws it;
//   rebuild: rebuildPositions + computePatchArrays for every patch (each
//            is submitted once per frame), timed apart;
//   blend:   blendBytes of the two atlas images at the frame's t, into a
//            buffer of the benchmark's own (normal mapping only); the
//            running morph makes it on the atlas's worker thread while the
//            frame before draws, so it is not part of frame;
//   upload:  glTexSubImage2D of the whole atlas level 0 + glFinish
//            (normal mapping only);
//   draw:    frame - rebuild - upload (at least 0), the rest of the frame:
//            GL submission, rasterisation and state changes.
// The floor draws the same final triangles once per frame from a vertex
// buffer built beforehand (float positions and normals, unshared vertices,
// glDrawArrays) with a trivial shader. The textured floor draws them the
// same way, once per pass drawn, with the atlas coordinates and light
// directions and a shader that samples the atlas and the cube map once
// each and multiplies the two.

struct BenchSetting {
  int level = 0;          // display level asked for
  int normalMapping = 0;
  int textureSize = 0;
};

struct BenchResult {
  BenchSetting setting;
  int drawnLevel = 0;      // level the patches draw (at most maxLevel)
  long trianglesPerPass = 0;
  double frameMs = 0.0;    // per frame, averaged over the morph
  double rebuildMs = 0.0;
  double blendMs = 0.0;
  double uploadMs = 0.0;
  double drawMs = 0.0;
  double floorMs = 0.0;    // floor of the same level
  double texturedFloorMs = 0.0; // textured floor, same level and atlas (nmap on)
  int compileCount = 0;    // fragment programs compiled during the setting
  int glErrorCount = 0;    // GL errors raised during the setting
};

// The eight settings: levels 4 and maxLevel, normal mapping on and off,
// atlas 256 and 1024.
std::vector<BenchSetting> makeBenchSettings(int maxLevel);

// Runs one setting for frameCount timed frames (after one untimed warm-up
// frame). Needs a started render session.
BenchResult runBenchSetting(const BenchSetting& setting, int frameCount);

// Milliseconds per frame of the floor for the patches' current positions
// and triangle lists, over frameCount frames. Returns a negative value when
// the shader or buffer cannot be made.
double measureDrawFloor(int frameCount);

// Milliseconds per frame of the textured floor for the patches' current
// positions, triangle lists, atlas coordinates and light, with the atlas
// and cube map as they are, over frameCount frames. Negative when the
// shader or buffer cannot be made.
double measureTexturedFloor(int frameCount);

// The results as a readable table with a legend of the columns.
std::string formatBenchTable(const std::vector<BenchResult>& results, int frameCount, int width,
                             int height);

// Runs every setting and the floors and returns the table.
std::string runFrameBench(int frameCount, int width, int height);
