/*
 * Passes the mesh to writeObjFile and puts the module's prefix and the path before its failure
 * reason.
 */
#include "mesh/obj_writer.h"

#include "core/obj_file.h"

bool writeMeshObj(const std::string& path, const TriangleMesh& mesh, const std::string& comment,
                  std::string& error) {
  std::string reason;
  if (writeObjFile(path, mesh.positions, mesh.triangles, comment, reason)) return true;
  error = "mesh: " + path + ": " + reason;
  return false;
}
