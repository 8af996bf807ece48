/*
 * Turns a mesh file, or its bytes in memory, into a welded TriangleMesh. readMesh chooses by
 * extension: the four formats in the table are loaded whole and go through readMeshData, while the
 * rest go by path to assimp. Both routes fill a MeshSource in the file's own connectivity and end
 * in finishReading, which welds it and checks the vertex limit on the result. addFace and
 * estimateClosedVertexCount are shared with the format readers.
 */
#include "mesh/read.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mesh/read_formats.h"
#include "mesh/weld.h"

// Follows from V - E + F = 2 with E = 3F / 2, since each triangle has three edges and each edge is
// shared by two triangles.
constexpr int kClosedSurfaceExtraVertices = 2;  // V = F / 2 + 2 for a closed genus-0 surface

struct FormatExtension {
  const char* extension;
  MeshFormat format;
};

constexpr FormatExtension kExtensions[] = {
    {"obj", MeshFormat::kObj},
    {"off", MeshFormat::kOff},
    {"ply", MeshFormat::kPly},
    {"stl", MeshFormat::kStl},
};

// Reads the whole file; its size bounds everything read from it.
static bool readFileBytes(const std::string& path, std::vector<char>& bytes, std::string& error) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    error = "mesh: " + path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = "mesh: " + path + ": cannot read: not a regular file";
    close(file);
    return false;
  }
  // The size is taken once here; bytes added to the file afterwards are not read.
  bytes.resize(static_cast<size_t>(status.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    // One read may return less than asked for, so the loop continues from what has arrived. A
    // result of 0 before the end means the file became shorter.
    const ssize_t got = read(file, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = "mesh: " + path + ": cannot read: " +
              (got < 0 ? std::string(std::strerror(errno)) : std::string("the file shrank while it was read"));
      close(file);
      return false;
    }
    done += static_cast<size_t>(got);
  }
  close(file);
  return true;
}

void addFace(MeshSource& source, const int* corners, int cornerCount) {
  if (cornerCount < kCornersPerTriangle) {
    ++source.pointOrLineCount;
    return;
  }
  if (cornerCount > kCornersPerTriangle) ++source.polygonCount;
  // Corners 5, 6, 7, 8 give (5, 6, 7) and (5, 7, 8); a triangle passes through the loop once,
  // unchanged.
  for (int k = 1; k + 1 < cornerCount; ++k) {
    source.triangles.insert(source.triangles.end(), {corners[0], corners[k], corners[k + 1]});
  }
}

long long estimateClosedVertexCount(long long triangleCount) {
  // A cube cut into 12 triangles gives 12 / 2 + 2 = 8 vertices.
  return triangleCount / 2 + kClosedSurfaceExtraVertices;
}

MeshFormat selectMeshFormat(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "a.b/model" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return MeshFormat::kOther;
  std::string extension = path.substr(dot + 1);
  // std::tolower is undefined for negative values other than EOF, which a plain char may hold for
  // non-ASCII bytes, hence the cast to unsigned char.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const FormatExtension& entry : kExtensions) {
    if (extension == entry.extension) return entry.format;
  }
  return MeshFormat::kOther;
}

static bool readSource(const std::string& name, MeshFormat format, const char* data, size_t size,
                       int maxVertexCount, MeshSource& source, std::string& error) {
  switch (format) {
    case MeshFormat::kObj: return readObj(name, data, size, maxVertexCount, source, error);
    case MeshFormat::kOff: return readOff(name, data, size, maxVertexCount, source, error);
    case MeshFormat::kPly: return readPly(name, data, size, maxVertexCount, source, error);
    case MeshFormat::kStl: return readStl(name, data, size, maxVertexCount, source, error);
    case MeshFormat::kOther: break;
  }
  error = "mesh: " + name + ": no reader of this format for data in memory";
  return false;
}

static bool finishReading(const std::string& name, MeshSource& source, int maxVertexCount,
                          TriangleMesh& mesh, MeshReadReport& report, std::string& error) {
  report.polygonCount = source.polygonCount;
  report.pointOrLineCount = source.pointOrLineCount;
  // Welding needs the complete source, because whether an edge is open depends on every face using
  // it.
  weldMesh(source, mesh, report);
  // STL is bounded by its triangle count; a soup welds to fewer vertices,
  // but a surface left open could keep more.
  if (countVertices(mesh) > maxVertexCount) {
    error = "mesh: " + name + ": " + std::to_string(countVertices(mesh)) +
            " vertices after welding, more than the limit of " + std::to_string(maxVertexCount);
    // Emptied so that a refused model does not reach the caller beside the error.
    mesh = TriangleMesh{};
    return false;
  }
  return true;
}

bool readMeshData(const std::string& name, MeshFormat format, const char* data, size_t size,
                  int maxVertexCount, TriangleMesh& mesh, MeshReadReport& report, std::string& error) {
  // Both outputs are cleared before anything can fail, so an early return leaves no data from a
  // previous call.
  mesh = TriangleMesh{};
  report = MeshReadReport{};
  MeshSource source;
  if (!readSource(name, format, data, size, maxVertexCount, source, error)) return false;
  return finishReading(name, source, maxVertexCount, mesh, report, error);
}

bool readMesh(const std::string& path, TriangleMesh& mesh, MeshReadReport& report,
              std::string& error, int maxVertexCount) {
  mesh = TriangleMesh{};
  report = MeshReadReport{};
  const MeshFormat format = selectMeshFormat(path);
  MeshSource source;
  if (format == MeshFormat::kOther) {
    // Assimp opens the file itself, so nothing is loaded into memory here first.
    if (!readWithAssimp(path, maxVertexCount, source, error)) return false;
    return finishReading(path, source, maxVertexCount, mesh, report, error);
  }
  std::vector<char> bytes;
  if (!readFileBytes(path, bytes, error)) return false;
  return readMeshData(path, format, bytes.data(), bytes.size(), maxVertexCount, mesh, report, error);
}
