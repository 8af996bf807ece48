#pragma once

#include <string>

#include "tools/scene/default_scene.h"

// The scene file text of `scene`: "L P 0", every shape-0 grid, every
// shape-1 grid (one vertex "x y z" per line, a blank line after each
// grid), "V K", the key times, every key's control-vertex positions and the
// patch corner triples. Reals are printed with "%.17g", so reading them
// back with "%lf" gives the same doubles; the text depends on nothing but
// `scene`.
std::string formatScene(const GeneratedScene& scene);

// Writes `text` to `path`, replacing the file. Returns false with a
// message naming the file when it cannot be written.
bool writeTextFile(const std::string& path, const std::string& text, std::string& error);
