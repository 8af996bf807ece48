/*
 * Reads the vertices and faces of an OBJ file from memory in two passes. The first only counts
 * vertex lines, so that a model over the limit is refused before anything is stored. The second
 * goes line by line, appending positions and handing each face to addFace once parseCorner has
 * resolved its corners to 0-based indices. Faces can refer only to vertices read before them, and
 * the first fault ends the reading with its line in the message.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "mesh/read_formats.h"
#include "mesh/read_text.h"

constexpr const char* kFormat = "OBJ";
constexpr size_t kShortestVertexLine = 8;  // "v 0 0 0\n"
constexpr int kCoordinateCount = 3;

static bool failAt(const std::string& name, const TextCursor& cursor, const std::string& what,
                   std::string& error) {
  // The cursor must still be on the faulty line, so callers report before skipLine moves on.
  error = "mesh: " + name + ": " + kFormat + ": " + describeLine(cursor) + ": " + what;
  return false;
}

// Lines starting with "v" and a blank: the vertex count, known before
// anything is kept.
static long long countVertexLines(const char* data, size_t size) {
  long long count = 0;
  const char* at = data;
  const char* end = data + size;
  while (at < end) {
    while (at < end && (*at == ' ' || *at == '\t')) ++at;
    // The blank is what separates "v" from "vt" and "vn", which also begin with a v.
    if (end - at >= 2 && at[0] == 'v' && (at[1] == ' ' || at[1] == '\t')) ++count;
    const void* newline = std::memchr(at, '\n', static_cast<size_t>(end - at));
    // A last line without a newline has already been counted at this point.
    if (newline == nullptr) break;
    at = static_cast<const char*>(newline) + 1;
  }
  return count;
}

// The vertex part of a face corner "v", "v/t", "v//n" or "v/t/n" as a
// 0-based index; negative indices count back from the last vertex read.
static bool parseCorner(const std::string& name, const TextCursor& cursor, std::string_view token,
                        int cornerNumber, int vertexCount, int& index, std::string& error) {
  // "3/1/2" gives "3"; without a slash, find returns npos and substr keeps the whole token.
  const std::string_view vertexPart = token.substr(0, token.find('/'));
  long long value = 0;
  if (!parseInteger(vertexPart, value)) {
    return failAt(name, cursor,
                  "face corner " + std::to_string(cornerNumber) + ": " + quoteToken(token) +
                      " is not a vertex index",
                  error);
  }
  // With 8 vertices read, 1 becomes 0, 8 becomes 7 and -1 becomes 7, while 9 and -9 resolve to 8
  // and -1 and are refused. Zero is refused as well, as OBJ counts from 1.
  const long long resolved = value < 0 ? vertexCount + value : value - 1;
  if (value == 0 || resolved < 0 || resolved >= vertexCount) {
    const std::string range =
        vertexCount == 0 ? "no vertex read yet" : "outside 1.." + std::to_string(vertexCount);
    return failAt(name, cursor,
                  "face corner " + std::to_string(cornerNumber) + ": index " +
                      std::string(vertexPart) + " " + (vertexCount == 0 ? "with " : "") + range,
                  error);
  }
  index = static_cast<int>(resolved);
  return true;
}

bool readObj(const std::string& name, const char* data, size_t size, int maxVertexCount,
             MeshSource& source, std::string& error) {
  const long long vertexLines = countVertexLines(data, size);
  if (vertexLines > maxVertexCount) {
    error = "mesh: " + name + ": " + kFormat + ": " + std::to_string(vertexLines) +
            " vertices, more than the limit of " + std::to_string(maxVertexCount);
    return false;
  }
  const size_t justified = size / kShortestVertexLine;
  // Reserves the smaller of the counted lines and what the size can hold: 800 bytes have room for
  // at most 100 vertex lines of 8 bytes. This is only a reservation, and push_back can still grow
  // the array.
  source.positions.reserve(static_cast<size_t>(vertexLines) < justified ? vertexLines : justified);
  IntArray corners;
  TextCursor cursor = makeTextCursor(data, size, '#');
  while (cursor.at < cursor.end) {
    const std::string_view keyword = readLineToken(cursor);
    if (keyword == "v") {
      double xyz[kCoordinateCount];
      for (int k = 0; k < kCoordinateCount; ++k) {
        const std::string_view token = readLineToken(cursor);
        if (token.empty()) return failAt(name, cursor, "vertex with fewer than three coordinates", error);
        if (!parseReal(token, xyz[k])) {
          return failAt(name, cursor, "vertex coordinate " + quoteToken(token) + " is not a number",
                        error);
        }
      }
      // Further values on the line, such as a weight or colours, are left for skipLine to pass
      // over.
      source.positions.push_back(Vec3d{xyz[0], xyz[1], xyz[2]});
    } else if (keyword == "f") {
      corners.clear();
      // Taken afresh for each face, since vertex and face lines may alternate and negative indices
      // count back from this point in the file.
      const int vertexCount = static_cast<int>(source.positions.size());
      // An empty token marks the end of the line and so of the corner list.
      for (std::string_view token = readLineToken(cursor); !token.empty();
           token = readLineToken(cursor)) {
        int index = 0;
        if (!parseCorner(name, cursor, token, static_cast<int>(corners.size()) + 1, vertexCount,
                         index, error)) {
          return false;
        }
        corners.push_back(index);
      }
      // Faces with fewer than three corners are passed on too; addFace counts them instead of
      // storing them.
      addFace(source, corners.data(), static_cast<int>(corners.size()));
    } else if (keyword == "l" || keyword == "p") {
      ++source.pointOrLineCount;
    }
    // Texture coordinates, normals, groups, objects, smoothing and
    // materials say nothing about the surface's shape.
    skipLine(cursor);
  }
  // A file with vertices but no faces is accepted here, as an empty mesh is not a reading error.
  if (source.positions.empty()) {
    error = "mesh: " + name + ": " + kFormat + ": no vertex (\"v\" line) in the file";
    return false;
  }
  return true;
}
