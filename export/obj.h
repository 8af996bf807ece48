#pragma once

#include <string>
#include <vector>

#include "patch/patch.h"

// Writes the current positions and triangle lists of `patches` as an OBJ
// file: one "v x y z" line per grid vertex, patch by patch in vertex
// order, in model coordinates (without the display scale) with 17
// significant digits; then, patch by patch, one "f a b c" line per
// triangle in stored order, 1-based and offset by the patch's first
// vertex. A first comment line names t and the patch count. Written by
// writeObjFile (core/obj_file.h). Returns false with a one-line message
// naming the file when it cannot be written: "PATH: cannot open for
// writing: REASON" or "PATH: cannot write: REASON".
bool writeSurfaceObj(const std::string& path, const std::vector<Patch>& patches, double t,
                     std::string& error);
