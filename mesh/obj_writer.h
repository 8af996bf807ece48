#pragma once

#include <string>

#include "mesh/mesh.h"

// Writes `mesh` as an OBJ file: the comment lines of `comment` (each line
// gets "# " in front; empty writes none), then one "v x y z" line per
// position with 17 significant digits, then one "f a b c" line per
// triangle, 1-based, in stored order and winding. Returns false with a
// one-line message naming the file when it cannot be written.
bool writeMeshObj(const std::string& path, const TriangleMesh& mesh, const std::string& comment,
                  std::string& error);
