#include "app/scene.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "core/fatal.h"
#include "patch/build.h"
#include "patch/level.h"
#include "render/atlas.h"

namespace {

// Longer than any number written out in full; a longer run of non-blank
// characters is reported instead of being read piecewise.
constexpr std::size_t kMaxTokenLength = 400;
constexpr std::size_t kQuotedPrefixLength = 20;
constexpr int kMinControlVertexCount = 1;
constexpr int kMinKeyCount = 2;
constexpr int kCornersPerPatch = 3;
constexpr int kCoordinatesPerPoint = 3;
constexpr double kFirstKeyTimeLimit = 0.0;
constexpr double kLastKeyTime = 1.0;
constexpr const char* kAxisNames[kCoordinatesPerPoint] = {"x", "y", "z"};

// The open scene file and, after a failed read, what was wrong, as the
// part of the message that follows the field's name.
struct SceneInput {
  std::FILE* file = nullptr;
  std::string problem;
};

// `token` between single quotes for a message, each byte that is not
// printable shown as \xNN, so that a binary file still gives one clean line.
std::string quoteToken(const std::string& token) {
  constexpr std::size_t kEscapeSize = sizeof "\\xFF";
  std::string quoted = "'";
  for (char ch : token) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    if (std::isprint(byte)) {
      quoted.push_back(ch);
    } else {
      char escape[kEscapeSize];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      quoted += escape;
    }
  }
  return quoted + "'";
}

// True when strtol or strtod stopped exactly at the token's end; a token
// holding a zero byte does not count as read.
bool readWholeToken(const std::string& token, const char* end) {
  return end != token.c_str() && end == token.c_str() + token.size();
}

// Reads the next run of non-blank characters, skipping the white space
// that "%d" and "%lf" skip. `expected` names the number wanted, for the
// message about an early end of the file or an overlong run.
bool readToken(SceneInput& in, const char* expected, std::string& token) {
  token.clear();
  int ch = std::getc(in.file);
  while (ch != EOF && std::isspace(static_cast<unsigned char>(ch))) ch = std::getc(in.file);
  while (ch != EOF && !std::isspace(static_cast<unsigned char>(ch))) {
    if (token.size() == kMaxTokenLength) {
      in.problem = std::string("expected ") + expected + ", found more than " +
                   std::to_string(kMaxTokenLength) + " characters starting " +
                   quoteToken(token.substr(0, kQuotedPrefixLength) + "...");
      return false;
    }
    token.push_back(static_cast<char>(ch));
    ch = std::getc(in.file);
  }
  if (std::ferror(in.file)) {
    in.problem = std::string("read error (") + std::strerror(errno) + ")";
    return false;
  }
  if (token.empty()) {
    in.problem = std::string("file ends early, expected ") + expected;
    return false;
  }
  return true;
}

// One integer in the syntax of "%d": optional sign and decimal digits.
bool readInt(SceneInput& in, int& value) {
  constexpr const char* kExpected = "an integer";
  std::string token;
  if (!readToken(in, kExpected, token)) return false;
  errno = 0;
  char* end = nullptr;
  long parsed = std::strtol(token.c_str(), &end, 10);
  if (!readWholeToken(token, end)) {
    in.problem = std::string("expected ") + kExpected + ", found " + quoteToken(token);
    return false;
  }
  if (errno == ERANGE || parsed < std::numeric_limits<int>::min() ||
      parsed > std::numeric_limits<int>::max()) {
    in.problem = "integer " + quoteToken(token) + " out of range";
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

// One real in the syntax of "%lf"; values that are not finite are refused,
// since no position or key time can use them.
bool readReal(SceneInput& in, double& value) {
  constexpr const char* kExpected = "a real number";
  std::string token;
  if (!readToken(in, kExpected, token)) return false;
  char* end = nullptr;
  double parsed = std::strtod(token.c_str(), &end);
  if (!readWholeToken(token, end)) {
    in.problem = std::string("expected ") + kExpected + ", found " + quoteToken(token);
    return false;
  }
  if (!std::isfinite(parsed)) {
    in.problem = "expected a finite real number, found " + quoteToken(token);
    return false;
  }
  value = parsed;
  return true;
}

// The shortest decimal text that reads back as `value`.
std::string describeNumber(double value) {
  constexpr int kMaxDigits = 17;
  char text[64];
  for (int digits = 1; digits <= kMaxDigits; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// The one-line finding: "scene: <file>: <field>: <what>".
bool fail(const char* path, const std::string& field, const std::string& what,
          std::string& error) {
  error = std::string("scene: ") + path + ": " + field + ": " + what;
  return false;
}

bool failRead(const char* path, const std::string& field, const SceneInput& in,
              std::string& error) {
  return fail(path, field, in.problem, error);
}

bool checkRange(const char* path, const char* field, int value, int low, int high,
                std::string& error) {
  if (value < low || value > high) {
    return fail(path, field,
                std::to_string(value) + " outside " + std::to_string(low) + ".." +
                    std::to_string(high),
                error);
  }
  return true;
}

bool checkAtLeast(const char* path, const char* field, int value, int low,
                  std::string& error) {
  if (value < low) {
    return fail(path, field, std::to_string(value) + " below " + std::to_string(low), error);
  }
  return true;
}

// Reads one grid of `count` reals into `grid`.
bool readGrid(SceneInput& in, const char* path, int patchIndex, const char* gridName,
              int count, DoubleArray& grid, std::string& error) {
  grid.clear();
  for (int i = 0; i < count; ++i) {
    double value = 0.0;
    if (!readReal(in, value)) {
      return failRead(path,
                      "patch " + std::to_string(patchIndex) + " " + gridName + " number " +
                          std::to_string(i + 1) + " of " + std::to_string(count),
                      in, error);
    }
    grid.push_back(value);
  }
  return true;
}

bool readKeyTimes(SceneInput& in, const char* path, int keyCount, DoubleArray& keyTimes,
                  std::string& error) {
  for (int k = 0; k < keyCount; ++k) {
    std::string field = "key " + std::to_string(k) + " time";
    double time = 0.0;
    if (!readReal(in, time)) return failRead(path, field, in, error);
    if (k == 0 && time > kFirstKeyTimeLimit) {
      return fail(path, field, describeNumber(time) + " above " + describeNumber(kFirstKeyTimeLimit),
                  error);
    }
    if (k > 0 && time <= keyTimes.back()) {
      return fail(path, field,
                  describeNumber(time) + " not above the previous time " +
                      describeNumber(keyTimes.back()),
                  error);
    }
    if (k == keyCount - 1 && time != kLastKeyTime) {
      return fail(path, field,
                  describeNumber(time) + ", but the last key time must be " +
                      describeNumber(kLastKeyTime),
                  error);
    }
    keyTimes.push_back(time);
  }
  return true;
}

bool readKeyPositions(SceneInput& in, const char* path, int keyCount, int vertexCount,
                      std::vector<Vec3dArray>& keyPositions, std::string& error) {
  for (int k = 0; k < keyCount; ++k) {
    Vec3dArray positions;
    for (int v = 0; v < vertexCount; ++v) {
      double xyz[kCoordinatesPerPoint] = {0.0, 0.0, 0.0};
      for (int axis = 0; axis < kCoordinatesPerPoint; ++axis) {
        if (!readReal(in, xyz[axis])) {
          return failRead(path,
                          "key " + std::to_string(k) + " vertex " + std::to_string(v) + " " +
                              kAxisNames[axis],
                          in, error);
        }
      }
      positions.push_back(Vec3d{xyz[0], xyz[1], xyz[2]});
    }
    keyPositions.push_back(std::move(positions));
  }
  return true;
}

bool readPatchCorners(SceneInput& in, const char* path, int patchCount, int vertexCount,
                      std::vector<IntArray>& patchCorners, std::string& error) {
  for (int p = 0; p < patchCount; ++p) {
    IntArray corners;
    for (int c = 0; c < kCornersPerPatch; ++c) {
      std::string field = "patch " + std::to_string(p) + " corner " + std::to_string(c);
      int index = 0;
      if (!readInt(in, index)) return failRead(path, field, in, error);
      if (index < 0 || index >= vertexCount) {
        return fail(path, field,
                    "index " + std::to_string(index) + " outside 0.." +
                        std::to_string(vertexCount - 1),
                    error);
      }
      corners.push_back(index);
    }
    patchCorners.push_back(std::move(corners));
  }
  return true;
}

// Everything after the open: fills the out-parameters, which the caller
// moves into the state only when the whole file was good.
bool readSceneBody(SceneInput& in, const char* path, const AppState& state, int& maxLevel,
                   int& patchCount, std::vector<Patch>& patches, ControlMesh& mesh,
                   std::string& error) {
  int reserved = 0;
  if (!readInt(in, maxLevel)) return failRead(path, "level L", in, error);
  if (!checkRange(path, "level L", maxLevel, 0, kMaxSupportedLevel, error)) return false;
  if (!readInt(in, patchCount)) return failRead(path, "patch count P", in, error);
  if (!checkAtLeast(path, "patch count P", patchCount, 0, error)) return false;
  if (!readInt(in, reserved)) return failRead(path, "reserved number", in, error);

  const int edgeVertexCount = computeEdgeVertexCount(maxLevel);
  const int gridLength = kCoordinatesPerPoint * computeVertexCount(maxLevel);

  // Grown as the numbers arrive, never reserved from P: a file that claims
  // more patches than it holds ends early instead of exhausting memory.
  std::vector<DoubleArray> firstGrids;
  for (int p = 0; p < patchCount; ++p) {
    DoubleArray grid;
    if (!readGrid(in, path, p, "first grid", gridLength, grid, error)) return false;
    firstGrids.push_back(std::move(grid));
  }
  DoubleArray secondGrid;
  for (int p = 0; p < patchCount; ++p) {
    if (!readGrid(in, path, p, "second grid", gridLength, secondGrid, error)) return false;
    patches.push_back(makePatch(firstGrids[p], secondGrid, maxLevel));
    DoubleArray().swap(firstGrids[p]);
    secondGrid.clear();
    DoubleArray texCoords;
    computeTileCoords(edgeVertexCount, p, texCoords, state.textureSize, state.tileInterior);
    patches.back().texCoords = std::move(texCoords);
  }
  firstGrids.clear();

  int vertexCount = 0;
  int keyCount = 0;
  if (!readInt(in, vertexCount)) return failRead(path, "control vertex count V", in, error);
  if (!checkAtLeast(path, "control vertex count V", vertexCount, kMinControlVertexCount, error)) {
    return false;
  }
  if (!readInt(in, keyCount)) return failRead(path, "key count K", in, error);
  if (!checkAtLeast(path, "key count K", keyCount, kMinKeyCount, error)) return false;

  if (!readKeyTimes(in, path, keyCount, mesh.keyTimes, error)) return false;
  if (!readKeyPositions(in, path, keyCount, vertexCount, mesh.keyPositions, error)) return false;
  return readPatchCorners(in, path, patchCount, vertexCount, mesh.patchCorners, error);
}

}  // namespace

bool readScene(const char* path, AppState& state, std::string& error) {
  SceneInput in;
  in.file = std::fopen(path, "r");
  if (in.file == nullptr) {
    error = kSceneNotFoundMessage;
    return false;
  }
  int maxLevel = 0;
  int patchCount = 0;
  std::vector<Patch> patches;
  ControlMesh mesh;
  bool good = readSceneBody(in, path, state, maxLevel, patchCount, patches, mesh, error);
  std::fclose(in.file);
  if (!good) return false;

  for (Patch& patch : patches) selectLevel(patch, state.displayLevel);
  state.maxLevel = maxLevel;
  state.patchCount = patchCount;
  state.patches = std::move(patches);
  state.controlMesh = std::move(mesh);
  return true;
}

void loadScene(const char* path) {
  std::string error;
  if (!readScene(path, appState, error)) fatalError(error);
}
