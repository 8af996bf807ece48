/*
 * Reads an STL mesh, binary or ASCII, into positions and triangles. readStl picks the form from
 * the file size and the first word, then hands all the data to one reader. Both readers give each
 * corner a position of its own without merging equal ones, and both compare an estimated vertex
 * count with the limit before storing anything. Errors return false with a message; after one, an
 * ASCII file may have left part of its mesh in source.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "mesh/read_formats.h"
#include "mesh/read_text.h"

// In a binary file the triangle count sits at offset 80 and the first triangle at 84.
constexpr size_t kBinaryHeaderBytes = 80;
constexpr size_t kBinaryCountBytes = 4;
constexpr size_t kBinaryTriangleBytes = 50;  // normal, three corners (12 floats), attribute
constexpr size_t kBinaryNormalBytes = 12;
constexpr int kCoordinateCount = 3;
constexpr size_t kFloatBytes = 4;

// White space before the word is allowed, and case counts. The loop stops at size, so size - at
// cannot wrap, and the length test keeps memcmp inside the data.
static bool startsWithSolid(const char* data, size_t size) {
  size_t at = 0;
  while (at < size && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n')) ++at;
  constexpr std::string_view kSolid = "solid";
  return size - at >= kSolid.size() && std::memcmp(data + at, kSolid.data(), kSolid.size()) == 0;
}

static float loadLittleEndianFloat(const char* bytes) {
  unsigned char raw[kFloatBytes];
  std::memcpy(raw, bytes, kFloatBytes);
  // The file stores floats with the lowest byte first, so only a big-endian host has to reverse
  // them.
  if (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
    std::swap(raw[0], raw[3]);
    std::swap(raw[1], raw[2]);
  }
  float value;
  std::memcpy(&value, raw, kFloatBytes);
  return value;
}

// The message states the estimated vertex count because that is what the callers compare with the
// limit, not the three positions stored per triangle.
static bool refuseSize(const std::string& prefix, long long triangleCount, int maxVertexCount,
                       std::string& error) {
  error = prefix + std::to_string(triangleCount) + " triangles, a closed surface of " +
          std::to_string(estimateClosedVertexCount(triangleCount)) + " vertices, more than the limit of " +
          std::to_string(maxVertexCount);
  return false;
}

static bool readBinaryStl(const std::string& name, const char* data, size_t size, int maxVertexCount,
                          MeshSource& source, std::string& error) {
  const std::string prefix = "mesh: " + name + ": binary STL: ";
  if (size < kBinaryHeaderBytes + kBinaryCountBytes) {
    error = prefix + "the file has " + std::to_string(size) + " bytes, fewer than the " +
            std::to_string(kBinaryHeaderBytes + kBinaryCountBytes) + " of the header";
    return false;
  }
  std::uint32_t count = 0;
  const unsigned char* countBytes = reinterpret_cast<const unsigned char*>(data + kBinaryHeaderBytes);
  // Building the number from single bytes, lowest first, gives the same result on hosts of either
  // byte order: bytes 2, 1, 0, 0 make 2 + 256 = 258.
  for (size_t b = 0; b < kBinaryCountBytes; ++b) count |= static_cast<std::uint32_t>(countBytes[b]) << (8 * b);
  const long long triangleCount = count;
  if (estimateClosedVertexCount(triangleCount) > maxVertexCount) {
    return refuseSize(prefix, triangleCount, maxVertexCount, error);
  }
  // Counts whole triangles, so bytes left over after the last one are ignored. A file of 254 bytes
  // holds (254 - 84) / 50 = 3 of them; if the header says 5, triangle 3, counted from 0, is the
  // one cut off.
  const size_t available = (size - kBinaryHeaderBytes - kBinaryCountBytes) / kBinaryTriangleBytes;
  if (available < count) {
    error = prefix + "triangle " + std::to_string(available) + " of " + std::to_string(triangleCount) +
            " is cut off at byte " + std::to_string(size);
    return false;
  }
  source.positions.resize(static_cast<size_t>(count) * kCornersPerTriangle);
  source.triangles.resize(static_cast<size_t>(count) * kCornersPerTriangle);
  const char* triangle = data + kBinaryHeaderBytes + kBinaryCountBytes;
  for (size_t t = 0; t < count; ++t, triangle += kBinaryTriangleBytes) {
    const char* corner = triangle + kBinaryNormalBytes;
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      // Corner k of triangle t gets the same slot in both arrays, so triangle 2 owns the indices
      // 6, 7 and 8.
      const size_t index = t * kCornersPerTriangle + k;
      Vec3d& p = source.positions[index];
      p.x = loadLittleEndianFloat(corner);
      p.y = loadLittleEndianFloat(corner + kFloatBytes);
      p.z = loadLittleEndianFloat(corner + 2 * kFloatBytes);
      // After the third corner two attribute bytes remain; the outer loop's step of 50 bytes,
      // taken from the triangle's start, passes over them.
      corner += kCoordinateCount * kFloatBytes;
      source.triangles[index] = static_cast<int>(index);
    }
  }
  return true;
}

// The "endloop" keywords: the triangle count, known before anything is kept.
static long long countLoops(const char* data, size_t size) {
  constexpr std::string_view kEndLoop = "endloop";
  const std::string_view text(data, size);
  long long count = 0;
  for (size_t at = text.find(kEndLoop); at != std::string_view::npos; at = text.find(kEndLoop, at + kEndLoop.size())) {
    ++count;
  }
  return count;
}

static bool readAsciiStl(const std::string& name, const char* data, size_t size, int maxVertexCount,
                         MeshSource& source, std::string& error) {
  const std::string prefix = "mesh: " + name + ": ASCII STL: ";
  // Costs an extra pass over the text, but lets an oversized mesh be refused before any position
  // is stored. Each loop counts as one triangle.
  const long long loopCount = countLoops(data, size);
  if (estimateClosedVertexCount(loopCount) > maxVertexCount) {
    return refuseSize(prefix, loopCount, maxVertexCount, error);
  }
  TextCursor cursor = makeTextCursor(data, size, '\0');
  IntArray loop;
  // Set by "facet", required by "vertex" and "endloop", cleared by "endfacet". The words "outer"
  // and "loop" change no state.
  bool inFacet = false;
  long long facetCount = 0;
  for (std::string_view token = readToken(cursor); !token.empty(); token = readToken(cursor)) {
    if (token == "solid" || token == "endsolid") {
      skipLine(cursor); // the solid's name
    } else if (token == "facet") {
      if (inFacet) {
        error = prefix + describeLine(cursor) + ": facet " + std::to_string(facetCount) +
                " starts before the last one ends";
        return false;
      }
      inFacet = true;
      loop.clear();
      skipLine(cursor); // its normal, recomputed from the corners where needed
    } else if (token == "outer" || token == "loop") {
      continue;
    } else if (token == "vertex") {
      if (!inFacet) {
        error = prefix + describeLine(cursor) + ": a vertex outside any facet";
        return false;
      }
      double xyz[kCoordinateCount];
      for (int k = 0; k < kCoordinateCount; ++k) {
        // Reading within the line keeps a vertex with too few numbers from taking words of the
        // next line as coordinates.
        const std::string_view number = readLineToken(cursor);
        if (!parseReal(number, xyz[k])) {
          error = prefix + describeLine(cursor) + ": facet " + std::to_string(facetCount) + ": vertex coordinate " +
                  quoteToken(number) + " is not a number";
          return false;
        }
      }
      // Taken before the push, so it is the index that the new position is about to get.
      loop.push_back(static_cast<int>(source.positions.size()));
      source.positions.push_back(Vec3d{xyz[0], xyz[1], xyz[2]});
    } else if (token == "endloop") {
      if (!inFacet) {
        error = prefix + describeLine(cursor) + ": \"endloop\" outside any facet";
        return false;
      }
      // The loop is passed on as read; its corner count is not tested here.
      addFace(source, loop.data(), static_cast<int>(loop.size()));
    } else if (token == "endfacet") {
      inFacet = false;
      ++facetCount;
    } else {
      error = prefix + describeLine(cursor) + ": unexpected " + quoteToken(token);
      return false;
    }
  }
  // Only an open facet counts as a cut file; a missing "endsolid" is accepted.
  if (inFacet) {
    error = prefix + "facet " + std::to_string(facetCount) + " is cut off at the end of the file (" +
            describeLine(cursor) + ")";
    return false;
  }
  return true;
}

bool readStl(const std::string& name, const char* data, size_t size, int maxVertexCount,
             MeshSource& source, std::string& error) {
  const size_t headerBytes = kBinaryHeaderBytes + kBinaryCountBytes;
  if (size >= headerBytes) {
    // The size test comes before the test for "solid" and must match to the byte: a count of 2
    // needs 84 + 2 * 50 = 184 bytes.
    std::uint32_t count = 0;
    const unsigned char* countBytes = reinterpret_cast<const unsigned char*>(data + kBinaryHeaderBytes);
    for (size_t b = 0; b < kBinaryCountBytes; ++b) count |= static_cast<std::uint32_t>(countBytes[b]) << (8 * b);
    // A binary file may start with "solid" too; its size gives it away.
    if ((size - headerBytes) / kBinaryTriangleBytes == count && (size - headerBytes) % kBinaryTriangleBytes == 0) {
      return readBinaryStl(name, data, size, maxVertexCount, source, error);
    }
  }
  if (startsWithSolid(data, size)) return readAsciiStl(name, data, size, maxVertexCount, source, error);
  // What neither matches the size nor starts with "solid" is still taken as binary; that reader
  // accepts extra bytes at the end and reports a file that is too short.
  return readBinaryStl(name, data, size, maxVertexCount, source, error);
}
