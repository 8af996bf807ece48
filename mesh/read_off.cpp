/*
 * Reads a text OFF mesh in one forward pass over a TextCursor: keyword, header counts, vertices,
 * then faces. readOff drives the pass; the static helpers check one piece each and return false
 * after putting a message in error. The declared counts are tested against the vertex limit and
 * the bytes left before anything is reserved, so a false header cannot cause a huge allocation.
 * Corner indices go to addFace as the file gives them, which presumes that source.positions is
 * empty on entry. After a failure source may hold part of the mesh.
 */
#include <climits>
#include <string>
#include <string_view>

#include "mesh/read_formats.h"
#include "mesh/read_text.h"

constexpr const char* kFormat = "OFF";
// These are lower bounds: the count checks divide the bytes left by them, so a value above the
// real minimum would refuse valid files.
constexpr size_t kShortestVertex = 6;      // "0 0 0\n"
constexpr size_t kShortestFace = 2;        // "0\n"
constexpr size_t kShortestCornerIndex = 2; // "0 "
constexpr int kCoordinateCount = 3;

static std::string prefix(const std::string& name) { return "mesh: " + name + ": " + kFormat + ": "; }

// The letters that may stand before "OFF" in the first keyword: texture
// coordinates, colours, normals. "4" (four coordinates) and "n" (any
// dimension) change the vertex layout and are not read.
static bool isPlainOffKeyword(std::string_view keyword) {
  // Only the end of the keyword has to match, and the letters before it may come in any order or
  // repeat: "NCOFF" passes with N and C, plain "OFF" passes with nothing left to check, and "4OFF"
  // fails on the 4.
  constexpr std::string_view kOff = "OFF";
  if (keyword.size() < kOff.size() || keyword.substr(keyword.size() - kOff.size()) != kOff) {
    return false;
  }
  for (char c : keyword.substr(0, keyword.size() - kOff.size())) {
    if (c != 'S' && c != 'T' && c != 'C' && c != 'N') return false;
  }
  return true;
}

// Reads one header count into `count`, refusing what is not a count.
static bool readCount(const std::string& name, TextCursor& cursor, const char* what,
                      long long& count, std::string& error) {
  const std::string_view token = readToken(cursor);
  if (token.empty()) {
    error = prefix(name) + "the header ends before the " + what + " count";
    return false;
  }
  // The sign test matters because later code casts the count to an unsigned type, where -1 would
  // turn into a huge number.
  if (!parseInteger(token, count) || count < 0) {
    error = prefix(name) + describeLine(cursor) + ": " + what + " count " + quoteToken(token) +
            " is not a count";
    return false;
  }
  return true;
}

// Refuses a count of items of at least `minimumBytes` each that the bytes
// after the header cannot hold.
static bool checkCountFits(const std::string& name, const TextCursor& cursor, const char* what,
                           long long count, size_t minimumBytes, std::string& error) {
  // Dividing the bytes left, instead of multiplying the count, keeps the test free of overflow.
  // With 20 bytes left and 6 per vertex, 20 / 6 gives 3, so a header that declares 4 vertices is
  // refused.
  const size_t remaining = static_cast<size_t>(cursor.end - cursor.at);
  if (count > INT_MAX || static_cast<unsigned long long>(count) > remaining / minimumBytes) {
    error = prefix(name) + "the header declares " + std::to_string(count) + " " + what +
            ", more than the " + std::to_string(remaining) + " bytes after it can hold";
    return false;
  }
  return true;
}

static bool failCut(const std::string& name, const TextCursor& cursor, const char* what,
                    long long number, std::string& error) {
  error = prefix(name) + what + " " + std::to_string(number) + " is cut off at the end of the file (" +
          describeLine(cursor) + ")";
  return false;
}

bool readOff(const std::string& name, const char* data, size_t size, int maxVertexCount,
             MeshSource& source, std::string& error) {
  TextCursor cursor = makeTextCursor(data, size, '#');
  const std::string_view keyword = readToken(cursor);
  if (!isPlainOffKeyword(keyword)) {
    error = prefix(name) + "the file does not start with \"OFF\" (found " + quoteToken(keyword) + ")";
    return false;
  }
  // The look ahead works on a copy, so in a text file the counts, which may stand on the keyword's
  // own line, are still unread in cursor.
  TextCursor peek = cursor;
  if (readLineToken(peek) == "BINARY") {
    error = prefix(name) + "binary OFF is not read; write the mesh as text OFF, PLY or STL";
    return false;
  }
  long long vertexCount = 0;
  long long faceCount = 0;
  long long edgeCount = 0;
  if (!readCount(name, cursor, "vertex", vertexCount, error) ||
      !readCount(name, cursor, "face", faceCount, error)) {
    return false;
  }
  // Besides enforcing the limit, this keeps every accepted vertex index within int, since
  // maxVertexCount is an int.
  if (vertexCount > maxVertexCount) {
    error = prefix(name) + std::to_string(vertexCount) + " vertices, more than the limit of " +
            std::to_string(maxVertexCount);
    return false;
  }
  if (!checkCountFits(name, cursor, "vertices", vertexCount, kShortestVertex, error) ||
      !checkCountFits(name, cursor, "faces", faceCount, kShortestFace, error)) {
    return false;
  }
  // The edge count is often 0 or missing; it is not used.
  if (!reachLineEnd(cursor)) {
    const std::string_view token = readLineToken(cursor);
    if (!parseInteger(token, edgeCount)) {
      error = prefix(name) + describeLine(cursor) + ": edge count " + quoteToken(token) + " is not a count";
      return false;
    }
  }
  // Leaves the header line, so that further text on it is not taken for the first coordinate.
  skipLine(cursor);

  source.positions.reserve(static_cast<size_t>(vertexCount));
  for (long long v = 0; v < vertexCount; ++v) {
    double xyz[kCoordinateCount];
    for (int k = 0; k < kCoordinateCount; ++k) {
      const std::string_view token = readToken(cursor);
      if (token.empty()) return failCut(name, cursor, "vertex", v, error);
      if (!parseReal(token, xyz[k])) {
        error = prefix(name) + describeLine(cursor) + ": vertex " + std::to_string(v) + ": " +
                quoteToken(token) + " is not a number";
        return false;
      }
    }
    source.positions.push_back(Vec3d{xyz[0], xyz[1], xyz[2]});
    skipLine(cursor); // colours, normals or texture coordinates
  }

  IntArray corners;
  for (long long f = 0; f < faceCount; ++f) {
    const std::string_view countToken = readToken(cursor);
    if (countToken.empty()) return failCut(name, cursor, "face", f, error);
    long long cornerCount = 0;
    // The + 1 below allows for a last index with no separator after it: "0 1 2" is 5 bytes, and 5
    // / 2 + 1 admits its 3 corners.
    const size_t remaining = static_cast<size_t>(cursor.end - cursor.at);
    if (!parseInteger(countToken, cornerCount) || cornerCount < 0 ||
        static_cast<unsigned long long>(cornerCount) > remaining / kShortestCornerIndex + 1) {
      error = prefix(name) + describeLine(cursor) + ": face " + std::to_string(f) + ": corner count " +
              quoteToken(countToken) + " is not a count the file can hold";
      return false;
    }
    corners.clear();
    for (long long k = 0; k < cornerCount; ++k) {
      const std::string_view token = readToken(cursor);
      if (token.empty()) return failCut(name, cursor, "face", f, error);
      long long index = 0;
      if (!parseInteger(token, index)) {
        error = prefix(name) + describeLine(cursor) + ": face " + std::to_string(f) + " corner " +
                std::to_string(k) + ": " + quoteToken(token) + " is not a vertex index";
        return false;
      }
      // Keeps faces from naming positions that do not exist. As vertexCount fits in int, the cast
      // below loses nothing.
      if (index < 0 || index >= vertexCount) {
        error = prefix(name) + describeLine(cursor) + ": face " + std::to_string(f) + " corner " +
                std::to_string(k) + ": index " + std::to_string(index) +
                (vertexCount == 0 ? " but the file has no vertices"
                                  : " outside 0.." + std::to_string(vertexCount - 1));
        return false;
      }
      corners.push_back(static_cast<int>(index));
    }
    // The array is reused from face to face. Faces of 0, 1 or 2 corners are passed on too; nothing
    // here filters them.
    addFace(source, corners.data(), static_cast<int>(corners.size()));
    skipLine(cursor); // a face colour
  }
  return true;
}
