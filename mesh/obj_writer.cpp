#include "mesh/obj_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool writeMeshObj(const std::string& path, const TriangleMesh& mesh, const std::string& comment,
                  std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    error = "mesh: " + path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  size_t start = 0;
  while (start < comment.size()) {
    size_t end = comment.find('\n', start);
    if (end == std::string::npos) end = comment.size();
    std::fprintf(file, "# %s\n", comment.substr(start, end - start).c_str());
    start = end + 1;
  }
  for (const Vec3d& p : mesh.positions) {
    std::fprintf(file, "v %.17g %.17g %.17g\n", p.x, p.y, p.z);
  }
  for (int f = 0; f < countTriangles(mesh); ++f) {
    const int* corner = &mesh.triangles[kCornersPerTriangle * f];
    std::fprintf(file, "f %d %d %d\n", corner[0] + 1, corner[1] + 1, corner[2] + 1);
  }
  const bool written = std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !written) {
    error = "mesh: " + path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  return true;
}
