#include "export/obj.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "export/morph_parameter.h"

namespace {

constexpr int kIndicesPerTriangle = 3;
constexpr int kObjFirstIndex = 1; // OBJ counts vertices from 1

}  // namespace

bool writeSurfaceObj(const std::string& path, const std::vector<Patch>& patches, double t,
                     std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    error = path + ": cannot open for writing: " + std::strerror(errno);
    return false;
  }
  std::fprintf(file, "# prelune surface at t=%s, %d patches\n", formatMorphParameter(t).c_str(),
               static_cast<int>(patches.size()));
  for (const Patch& patch : patches) {
    for (const PatchVertex& vertex : patch.vertices) {
      std::fprintf(file, "v %.17g %.17g %.17g\n", vertex.pos.x, vertex.pos.y, vertex.pos.z);
    }
  }
  long firstVertex = kObjFirstIndex;
  for (const Patch& patch : patches) {
    const IntArray& triangles = patch.triangles;
    for (std::size_t k = 0; k + kIndicesPerTriangle <= triangles.size(); k += kIndicesPerTriangle) {
      std::fprintf(file, "f %ld %ld %ld\n", firstVertex + triangles[k],
                   firstVertex + triangles[k + 1], firstVertex + triangles[k + 2]);
    }
    firstVertex += static_cast<long>(patch.vertices.size());
  }
  const bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) {
    error = path + ": writing the OBJ file failed";
    return false;
  }
  return true;
}
