#pragma once

#include <string>

#include "scene/scene.h"

// The scene file: plain text numbers separated by any white space.
//   L P reserved
//   P shape-0 grids, P shape-1 grids (3 reals per grid vertex, vertex order)
//   V K
//   K key times
//   K blocks of V control-vertex positions
//   P corner triples (control-vertex indices)
// Anything after the last corner triple is ignored.

// The scene file the viewer reads when given none.
constexpr const char* kDefaultSceneFile = "veti.prl";

// Largest magnitude a coordinate may have. Evaluation sums, halves and
// crosses positions; below this bound every intermediate stays finite in
// double precision and every scaled position fits a float on its way to
// OpenGL.
constexpr double kMaxSceneCoordinate = 1e30;

enum class SceneReadResult {
  kRead,       // the scene was read and checked
  kCannotOpen, // the file could not be opened
  kMalformed,  // the file breaks the format or a limit, or a read failed
};

// Reads the scene file `path` into `scene`, building every patch from its
// two grids (makePatch); patches get no tile coordinates and no display
// level. Integers are optionally signed decimal digits, reals anything
// strtod reads whole; infinities, NaN and coordinates beyond
// kMaxSceneCoordinate are refused. Besides every read, checks the limits
// the rest of the program relies on: L in 0..kMaxSupportedLevel, P >= 0,
// V >= 1, K >= 2, key times strictly ascending from at most 0 to exactly
// 1, every corner index in 0..V-1. Nothing is reserved from the counts, so
// a count larger than the file ends at the file's end. On failure `error`
// holds one line, "scene: <path>: <field>: <what was found>" (or
// "scene: <path>: cannot open (<reason>)"), and `scene` is left unchanged.
SceneReadResult readScene(const std::string& path, Scene& scene, std::string& error);

// The same reader over `text` held in memory; `name` stands for the path
// in messages.
SceneReadResult parseScene(const std::string& text, const std::string& name, Scene& scene,
                           std::string& error);

// The scene file text of `scene`: "L P 0", every shape-0 grid, every
// shape-1 grid (one vertex "x y z" per line, a blank line after each
// grid), "V K", the key times, every key's control-vertex positions and the
// patch corner triples. The grids are the patches' shape positions. Reals
// are printed with "%.17g", so reading them back gives the same doubles;
// the text depends on nothing but `scene`.
std::string formatScene(const Scene& scene);

// Writes formatScene(scene) to `path`, replacing the file. Returns false
// with a one-line message naming the file when it cannot be written.
bool writeScene(const std::string& path, const Scene& scene, std::string& error);
