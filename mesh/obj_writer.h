#pragma once

#include <string>

#include "mesh/mesh.h"

// Writes `mesh` as an OBJ file with writeObjFile (core/obj_file.h): the
// comment lines of `comment`, every position, every triangle in stored
// order and winding. Returns false with a one-line message naming the
// file when it cannot be written: "mesh: PATH: cannot open for writing:
// REASON" or "mesh: PATH: cannot write: REASON".
bool writeMeshObj(const std::string& path, const TriangleMesh& mesh, const std::string& comment,
                  std::string& error);
