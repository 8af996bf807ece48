/*
 * Joins the patches into one vertex list and one triangle list for writeObjFile; no vertices are
 * merged across seams.
 */
#include "export/obj.h"

#include "core/obj_file.h"
#include "export/morph_parameter.h"

bool writeSurfaceObj(const std::string& path, const std::vector<Patch>& patches, double t,
                     std::string& error) {
  Vec3dArray positions;
  IntArray triangles;
  for (const Patch& patch : patches) {
    // Triangle indices count within their own patch: after a first patch of 9 vertices, index 2 of
    // the second becomes 11.
    const int firstVertex = static_cast<int>(positions.size());
    for (const PatchVertex& vertex : patch.vertices) positions.push_back(vertex.pos);
    for (int index : patch.triangles) triangles.push_back(firstVertex + index);
  }
  const std::string comment = "prelune surface at t=" + formatMorphParameter(t) + ", " +
                              std::to_string(patches.size()) + " patches";
  std::string reason;
  if (writeObjFile(path, positions, triangles, comment, reason)) return true;
  error = path + ": " + reason;
  return false;
}
