#include "mesh/read.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unordered_map>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

// Assimp's own clean-ups that would merge or drop geometry behind our back
// stay off: welding is done here on exact positions, so normals or
// texture seams in the file do not keep a vertex split in two.
constexpr unsigned kReadSteps = aiProcess_Triangulate | aiProcess_PreTransformVertices;

// Key of a position for welding: its three coordinates' bits, with -0
// taken as +0 so that the two zeros weld.
struct PositionKey {
  std::uint64_t bits[3];
  bool operator==(const PositionKey& other) const {
    return std::memcmp(bits, other.bits, sizeof bits) == 0;
  }
};

struct PositionKeyHash {
  size_t operator()(const PositionKey& key) const {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint64_t b : key.bits) {
      h = (h ^ b) * 1099511628211ull;
      h ^= h >> 29;
    }
    return static_cast<size_t>(h);
  }
};

static std::uint64_t coordinateBits(double value) {
  if (value == 0.0) value = 0.0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

static PositionKey makeKey(const Vec3d& p) {
  return PositionKey{{coordinateBits(p.x), coordinateBits(p.y), coordinateBits(p.z)}};
}

static int countPolygons(const aiScene& scene) {
  int count = 0;
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh& mesh = *scene.mMeshes[m];
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      if (mesh.mFaces[f].mNumIndices > 3) ++count;
    }
  }
  return count;
}

// Copies the triangles of every mesh of the (triangulated, pre-transformed)
// scene into `mesh`, welding positions and dropping what is unused.
static void copyTriangles(const aiScene& scene, TriangleMesh& mesh, MeshReadReport& report) {
  std::unordered_map<PositionKey, int, PositionKeyHash> distinct; // all positions of the file
  std::unordered_map<PositionKey, int, PositionKeyHash> used;     // key -> index in mesh
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh& source = *scene.mMeshes[m];
    report.fileVertexCount += static_cast<int>(source.mNumVertices);
    for (unsigned v = 0; v < source.mNumVertices; ++v) {
      const aiVector3D& a = source.mVertices[v];
      distinct.emplace(makeKey(Vec3d{a.x, a.y, a.z}), 0);
    }
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
      const aiFace& face = source.mFaces[f];
      if (face.mNumIndices < 3) {
        ++report.pointOrLineCount;
        continue;
      }
      int corners[3];
      for (int k = 0; k < 3; ++k) {
        const aiVector3D& a = source.mVertices[face.mIndices[k]];
        const Vec3d p{a.x, a.y, a.z};
        const auto inserted = used.emplace(makeKey(p), static_cast<int>(mesh.positions.size()));
        if (inserted.second) mesh.positions.push_back(p);
        corners[k] = inserted.first->second;
      }
      if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0]) {
        ++report.repeatedCornerCount;
        continue;
      }
      mesh.triangles.insert(mesh.triangles.end(), corners, corners + 3);
    }
  }
  // Positions met only in dropped faces are unused too.
  std::vector<char> isUsed(mesh.positions.size(), 0);
  for (int index : mesh.triangles) isUsed[index] = 1;
  IntArray newIndex(mesh.positions.size(), -1);
  Vec3dArray kept;
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    if (isUsed[i]) {
      newIndex[i] = static_cast<int>(kept.size());
      kept.push_back(mesh.positions[i]);
    }
  }
  for (int& index : mesh.triangles) index = newIndex[index];
  mesh.positions.swap(kept);
  report.weldedVertexCount = report.fileVertexCount - static_cast<int>(distinct.size());
  report.unusedVertexCount = static_cast<int>(distinct.size()) - static_cast<int>(mesh.positions.size());
}

bool readMesh(const std::string& path, TriangleMesh& mesh, MeshReadReport& report,
              std::string& error) {
  mesh = TriangleMesh{};
  report = MeshReadReport{};
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) {
    error = "mesh: " + path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::fclose(probe);
  try {
    Assimp::Importer importer;
    const aiScene* raw = importer.ReadFile(path, 0);
    if (raw == nullptr) {
      error = "mesh: " + path + ": cannot read: " + importer.GetErrorString();
      return false;
    }
    report.polygonCount = countPolygons(*raw);
    const aiScene* scene = importer.ApplyPostProcessing(kReadSteps);
    if (scene == nullptr) {
      error = "mesh: " + path + ": cannot read: " + importer.GetErrorString();
      return false;
    }
    copyTriangles(*scene, mesh, report);
  } catch (const std::exception& failure) {
    error = "mesh: " + path + ": cannot read: " + failure.what();
    return false;
  } catch (...) {
    error = "mesh: " + path + ": cannot read: the reader failed";
    return false;
  }
  return true;
}
