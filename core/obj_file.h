#pragma once

#include <string>

#include "core/vec3d.h"

// The program's one OBJ writer, for every triangle surface it writes (a
// mesh's spherical map, the evaluated surface of a scene). Writes to `path`:
// the lines of `comment`, each as "# " and the line (an empty comment
// writes none), then one "v x y z" line per position with 17 significant
// digits, so that a double reads back exactly, then one "f a b c" line per
// triangle of `triangles` (kCornersPerTriangle indices into `positions`
// each, core/triangle_corners.h), in stored order and winding, 1-based as
// OBJ counts. Returns false with what failed and the system's reason:
// "cannot open for writing: No such file or directory" or "cannot write:
// No space left on device"; the caller names the file. A file that could
// not be written completely is left as far as it got.
bool writeObjFile(const std::string& path, const Vec3dArray& positions, const IntArray& triangles,
                  const std::string& comment, std::string& reason);
