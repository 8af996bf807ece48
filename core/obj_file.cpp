/*
 * Writes an indexed triangle surface as OBJ text through one C stdio stream, positions before
 * faces, since a face names its vertices by their place in the file.
 */
#include "core/obj_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/triangle_corners.h"

namespace {

constexpr long kObjFirstIndex = 1; // OBJ counts vertices from 1

void writeCommentLines(std::FILE* file, const std::string& comment) {
  std::size_t start = 0;
  while (start < comment.size()) {
    // "a\n\nb" gives "# a", "# " and "# b"; a newline at the very end adds no further line.
    std::size_t end = comment.find('\n', start);
    if (end == std::string::npos) end = comment.size();
    std::fprintf(file, "# %s\n", comment.substr(start, end - start).c_str());
    start = end + 1;
  }
}

}  // namespace

bool writeObjFile(const std::string& path, const Vec3dArray& positions, const IntArray& triangles,
                  const std::string& comment, std::string& reason) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    reason = std::string("cannot open for writing: ") + std::strerror(errno);
    return false;
  }
  writeCommentLines(file, comment);
  for (const Vec3d& p : positions) std::fprintf(file, "v %.17g %.17g %.17g\n", p.x, p.y, p.z);
  // The bound skips an incomplete triple at the end: 7 indices give two faces.
  for (std::size_t k = 0; k + kCornersPerTriangle <= triangles.size(); k += kCornersPerTriangle) {
    std::fprintf(file, "f %ld %ld %ld\n", kObjFirstIndex + triangles[k],
                 kObjFirstIndex + triangles[k + 1], kObjFirstIndex + triangles[k + 2]);
  }
  const bool failed = std::ferror(file) != 0;
  // fclose may overwrite errno, so it is copied first. fclose also flushes what is still buffered,
  // so it can be the first call to fail.
  const int writeError = errno;
  if (std::fclose(file) != 0 || failed) {
    reason = std::string("cannot write: ") + std::strerror(failed ? writeError : errno);
    return false;
  }
  return true;
}
