/*
 * Writes a triangle mesh in each supported layout and builds small meshes with known defects or
 * contacts. One entry point opens the file, hands it to the writer of the chosen layout and closes
 * it; the shortcuts by extension and for ASCII STL end up there too, while the float PLY writer
 * opens its own file. All writers read the same flat index list, three zero-based indices per
 * triangle, so the face count is its size / 3. They don't check indices, so each index must name
 * an existing position.
 */
#include "tests/support/mesh_files.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/vec3d_math.h"

constexpr int kStlHeaderBytes = 80;
constexpr int kRingSections = 3;              // cross-sections between the two tips
constexpr double kRingTubeRadius = 0.25;
// A full turn in radians, used both for the way round the z axis and for the way round the tube's
// own section.
constexpr double kRingTurn = 2.0 * kPi;

const char* describeMeshFileFormat(MeshFileFormat format) {
  switch (format) {
    case MeshFileFormat::kObj: return "obj";
    case MeshFileFormat::kOff: return "off";
    case MeshFileFormat::kAsciiPly: return "ascii-ply";
    case MeshFileFormat::kBinaryPlyLittle: return "binary-ply-le";
    case MeshFileFormat::kBinaryPlyBig: return "binary-ply-be";
    case MeshFileFormat::kAsciiStl: return "ascii-stl";
    case MeshFileFormat::kBinaryStl: return "binary-stl";
  }
  // Every enumerator returns above, so only a value cast from outside the enumeration gets here.
  return "";
}

const char* selectMeshFileExtension(MeshFileFormat format) {
  switch (format) {
    case MeshFileFormat::kObj: return "obj";
    case MeshFileFormat::kOff: return "off";
    // The three PLY layouts share one extension, as do the two STL layouts, so files of both kinds
    // written under the same base name would overwrite each other.
    case MeshFileFormat::kAsciiPly: case MeshFileFormat::kBinaryPlyLittle: case MeshFileFormat::kBinaryPlyBig:
      return "ply";
    case MeshFileFormat::kAsciiStl: case MeshFileFormat::kBinaryStl: return "stl";
  }
  return "";
}

bool storesSeparateTriangles(MeshFileFormat format) {
  return format == MeshFileFormat::kAsciiStl || format == MeshFileFormat::kBinaryStl;
}

// Writes the bytes of `value` in little-endian order, or big-endian.
template <typename T>
static void writeBinary(std::FILE* file, T value, bool bigEndian) {
  // The argument's type fixes the width of the field in the file: 0.0f takes four bytes,
  // std::uint16_t two. Callers must therefore pass exactly the type that the format asks for.
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  const bool hostBig = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
  // Reverses the bytes only when the wanted order differs from the host's. The std::int32_t 3 is
  // 03 00 00 00 in little-endian order and 00 00 00 03 in big-endian order; a single byte has
  // nothing to swap.
  if (bigEndian != hostBig) {
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
  }
  std::fwrite(bytes, 1, sizeof(T), file);
}

static void writeObj(std::FILE* file, const TriangleMesh& mesh) {
  // Seventeen significant digits are enough for a double to be read back to the same value.
  for (const Vec3d& p : mesh.positions) std::fprintf(file, "v %.17g %.17g %.17g\n", p.x, p.y, p.z);
  for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
    // OBJ counts vertices from 1, so the triangle 0 2 1 is written as "f 1 3 2".
    std::fprintf(file, "f %d %d %d\n", mesh.triangles[f] + 1, mesh.triangles[f + 1] + 1, mesh.triangles[f + 2] + 1);
  }
}

static void writeOff(std::FILE* file, const TriangleMesh& mesh) {
  // The header gives vertices, faces and edges; the edge count is written as 0. An open box starts
  // with "8 10 0".
  std::fprintf(file, "OFF\n%zu %zu 0\n", mesh.positions.size(), mesh.triangles.size() / 3);
  for (const Vec3d& p : mesh.positions) std::fprintf(file, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
  for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
    std::fprintf(file, "3 %d %d %d\n", mesh.triangles[f], mesh.triangles[f + 1], mesh.triangles[f + 2]);
  }
}

static void writePly(std::FILE* file, const TriangleMesh& mesh, MeshFileFormat format) {
  const char* encoding = format == MeshFileFormat::kAsciiPly         ? "ascii"
                         : format == MeshFileFormat::kBinaryPlyLittle ? "binary_little_endian"
                                                                      : "binary_big_endian";
  // The body must follow this header exactly: three doubles per vertex, then per face a one-byte
  // count and 32-bit indices. Changing a property type here means changing the type written in the
  // binary branch below.
  std::fprintf(file, "ply\nformat %s 1.0\ncomment drawn by a test\nelement vertex %zu\n"
                     "property double x\nproperty double y\nproperty double z\nelement face %zu\n"
                     "property list uchar int vertex_indices\nend_header\n",
               encoding, mesh.positions.size(), mesh.triangles.size() / 3);
  if (format == MeshFileFormat::kAsciiPly) {
    for (const Vec3d& p : mesh.positions) std::fprintf(file, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
    for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
      std::fprintf(file, "3 %d %d %d\n", mesh.triangles[f], mesh.triangles[f + 1], mesh.triangles[f + 2]);
    }
    return;
  }
  const bool big = format == MeshFileFormat::kBinaryPlyBig;
  for (const Vec3d& p : mesh.positions) {
    writeBinary(file, p.x, big);
    writeBinary(file, p.y, big);
    writeBinary(file, p.z, big);
  }
  for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
    writeBinary(file, std::uint8_t{3}, big);
    // Braces reject a narrowing conversion at compile time, so this builds only while the mesh's
    // index type fits 32 bits.
    for (int k = 0; k < 3; ++k) writeBinary(file, std::int32_t{mesh.triangles[f + k]}, big);
  }
}

static void writeStl(std::FILE* file, const TriangleMesh& mesh, MeshFileFormat format) {
  if (format == MeshFileFormat::kAsciiStl) {
    std::fprintf(file, "solid test\n");
    for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
      // A zero normal leaves the facing to the order of the corners.
      std::fprintf(file, " facet normal 0 0 0\n  outer loop\n");
      for (int k = 0; k < 3; ++k) {
        const Vec3d& p = mesh.positions[mesh.triangles[f + k]];
        // Nine significant digits are enough to tell any two single-precision values apart; a
        // double coordinate may lose its last digits here.
        std::fprintf(file, "   vertex %.9g %.9g %.9g\n", p.x, p.y, p.z);
      }
      std::fprintf(file, "  endloop\n endfacet\n");
    }
    std::fprintf(file, "endsolid test\n");
    return;
  }
  // The text fills 26 bytes and the initializer zeroes the other 54. It must not begin with
  // "solid", the word that opens an ASCII STL file.
  char header[kStlHeaderBytes] = "binary STL drawn by a test";
  std::fwrite(header, 1, sizeof header, file);
  // A 32-bit triangle count follows the header, then 50 bytes per triangle: twelve floats and a
  // 16-bit field. The ten triangles of the open box give 80 + 4 + 500 = 584 bytes. STL is
  // little-endian, hence the false in each call.
  writeBinary(file, static_cast<std::uint32_t>(mesh.triangles.size() / 3), false);
  for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
    for (int k = 0; k < 3; ++k) writeBinary(file, 0.0f, false);  // normal, left to the reader
    for (int k = 0; k < 3; ++k) {
      const Vec3d& p = mesh.positions[mesh.triangles[f + k]];
      writeBinary(file, static_cast<float>(p.x), false);
      writeBinary(file, static_cast<float>(p.y), false);
      writeBinary(file, static_cast<float>(p.z), false);
    }
    // The attribute byte count that closes each record; without it every later triangle would be
    // read two bytes off.
    writeBinary(file, std::uint16_t{0}, false);
  }
}

bool writeMeshFile(const std::string& path, const TriangleMesh& mesh, MeshFileFormat format) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  switch (format) {
    case MeshFileFormat::kObj: writeObj(file, mesh); break;
    case MeshFileFormat::kOff: writeOff(file, mesh); break;
    case MeshFileFormat::kAsciiPly: case MeshFileFormat::kBinaryPlyLittle: case MeshFileFormat::kBinaryPlyBig:
      writePly(file, mesh, format);
      break;
    case MeshFileFormat::kAsciiStl: case MeshFileFormat::kBinaryStl: writeStl(file, mesh, format); break;
  }
  // Closing flushes what is still buffered, so an error in that last write also returns false.
  return std::fclose(file) == 0;
}

bool writeMeshFileByExtension(const std::string& path, const TriangleMesh& mesh) {
  // Without a dot rfind returns npos, and npos + 1 wraps to 0, so the whole path is taken as the
  // extension. That, like any extension not matched below, including upper-case ones, falls
  // through to OBJ.
  const std::string extension = path.substr(path.rfind('.') + 1);
  if (extension == "stl") return writeAsciiStl(path, mesh);
  if (extension == "ply") return writeAsciiPly(path, mesh);
  if (extension == "off") return writeMeshFile(path, mesh, MeshFileFormat::kOff);
  return writeMeshFile(path, mesh, MeshFileFormat::kObj);
}

bool writeAsciiPly(const std::string& path, const TriangleMesh& mesh) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  // Unlike the ASCII branch of writePly, this declares float properties and prints nine digits, so
  // the two give a reader different property types for the same mesh.
  std::fprintf(file, "ply\nformat ascii 1.0\nelement vertex %zu\nproperty float x\nproperty float y\n"
                     "property float z\nelement face %zu\nproperty list uchar int vertex_indices\n"
                     "end_header\n", mesh.positions.size(), mesh.triangles.size() / 3);
  for (const Vec3d& p : mesh.positions) std::fprintf(file, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
  for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
    std::fprintf(file, "3 %d %d %d\n", mesh.triangles[f], mesh.triangles[f + 1], mesh.triangles[f + 2]);
  }
  return std::fclose(file) == 0;
}

bool writeAsciiStl(const std::string& path, const TriangleMesh& mesh) {
  return writeMeshFile(path, mesh, MeshFileFormat::kAsciiStl);
}

TriangleMesh makeOpenBox() {
  TriangleMesh mesh;
  // Vertex i + 4 lies straight above vertex i, so the open rim is the loop 4 5 6 7.
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  // Bottom and four sides, outward; the top (4 5 6 7) is missing.
  mesh.triangles = {0, 2, 1, 0, 3, 2, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5,
                    2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
  return mesh;
}

TriangleMesh makeTetrahedronWithNan() {
  TriangleMesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, std::numeric_limits<double>::quiet_NaN()}};
  // The connectivity is closed and sound; only the triangle 0 2 1 is free of the NaN vertex, the
  // other three all use vertex 3.
  mesh.triangles = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
  return mesh;
}

//            section 1 (90 deg)
//          /                \          the tube runs round the z axis from
//   tip 0 (0 deg)       section 2      the first tip through three triangular
//   = tip 10 (360 deg)     (180 deg)   sections back to the second tip at the
//          \                /          same place; each section's corners lie
//            section 3 (270 deg)       outward, up and down of the centre line.
TriangleMesh makeRingTouchingItself() {
  TriangleMesh mesh;
  const int tipA = 0;
  mesh.positions.push_back(Vec3d{1, 0, 0});
  for (int s = 1; s <= kRingSections; ++s) {
    // Dividing by one more than the number of sections leaves a quarter turn between each tip and
    // its nearest section: sections 1, 2 and 3 stand at 90, 180 and 270 degrees.
    const double angle = kRingTurn * s / (kRingSections + 1);
    const Vec3d radial{std::cos(angle), std::sin(angle), 0};
    for (int k = 0; k < 3; ++k) {
      const double around = kRingTurn * k / 3;
      // Corners 0, 1 and 2 lie 0, 120 and 240 degrees round the centre line: distances 1.25, 0.875
      // and 0.875 from the z axis, at z of 0, about 0.217 and about -0.217.
      const double r = 1.0 + kRingTubeRadius * std::cos(around);
      const double z = kRingTubeRadius * std::sin(around);
      mesh.positions.push_back(Vec3d{radial.x * r, radial.y * r, z});
    }
  }
  // The second tip gets its own index, 10, though its position equals that of vertex 0. Merging
  // the two by position would turn the touching point into a shared vertex and change the
  // connectivity.
  const int tipB = static_cast<int>(mesh.positions.size());
  mesh.positions.push_back(Vec3d{1, 0, 0});
  // Sections count from 1 because index 0 is the first tip. The remainder closes each section:
  // corner(1, 3) is corner(1, 0), vertex 1.
  auto corner = [](int section, int k) { return 1 + (section - 1) * 3 + (k % 3); };
  // The tube advances counter-clockwise about z and each section's corners
  // turn counter-clockwise about the direction of travel, so a face whose
  // corners go from corner k to the far section before k + 1 faces outward.
  for (int k = 0; k < 3; ++k) mesh.triangles.insert(mesh.triangles.end(), {tipA, corner(1, k), corner(1, k + 1)});
  for (int s = 1; s < kRingSections; ++s) {
    for (int k = 0; k < 3; ++k) {
      // Each side of the tube is a quad a b c d cut along a-c. For s = 1 and k = 2 the corners are
      // a = 3, b = 1, c = 4, d = 6, giving triangles 3 4 1 and 3 6 4.
      const int a = corner(s, k), b = corner(s, k + 1), c = corner(s + 1, k + 1), d = corner(s + 1, k);
      mesh.triangles.insert(mesh.triangles.end(), {a, c, b, a, d, c});
    }
  }
  for (int k = 0; k < 3; ++k) {
    // The corners run the other way from the first cone, since this tip lies ahead of its section
    // and not behind it. The mesh ends with 3 + 12 + 3 = 18 triangles on 11 vertices.
    mesh.triangles.insert(mesh.triangles.end(), {tipB, corner(kRingSections, k + 1), corner(kRingSections, k)});
  }
  return mesh;
}
