#include "scene/scene_file.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "patch/build.h"

namespace {

// Longer than any number written out in full; a longer run of non-blank
// characters is reported instead of being read piecewise.
constexpr std::size_t kMaxTokenLength = 400;
constexpr std::size_t kQuotedPrefixLength = 20;
constexpr int kMinControlVertexCount = 1;
constexpr int kMinKeyCount = 2;
constexpr int kCoordinatesPerPoint = 3;
constexpr double kFirstKeyTimeLimit = 0.0;
constexpr double kLastKeyTime = 1.0;
constexpr const char* kAxisNames[kCoordinatesPerPoint] = {"x", "y", "z"};

// The scene text being read, from an open file or from memory, and,
// after a failed read, what was wrong, as the part of the message that
// follows the field's name.
struct SceneInput {
  std::FILE* file = nullptr;        // read from here when set
  const std::string* text = nullptr; // else from here
  std::size_t at = 0;               // next byte of text
  std::string problem;
};

// The next byte, or EOF at the end of the input.
int nextByte(SceneInput& in) {
  if (in.file != nullptr) return std::getc(in.file);
  if (in.at >= in.text->size()) return EOF;
  return static_cast<unsigned char>((*in.text)[in.at++]);
}

bool hasReadError(const SceneInput& in) {
  return in.file != nullptr && std::ferror(in.file) != 0;
}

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
  int ch = nextByte(in);
  while (ch != EOF && std::isspace(static_cast<unsigned char>(ch))) ch = nextByte(in);
  while (ch != EOF && !std::isspace(static_cast<unsigned char>(ch))) {
    if (token.size() == kMaxTokenLength) {
      in.problem = std::string("expected ") + expected + ", found more than " +
                   std::to_string(kMaxTokenLength) + " characters starting " +
                   quoteToken(token.substr(0, kQuotedPrefixLength) + "...");
      return false;
    }
    token.push_back(static_cast<char>(ch));
    ch = nextByte(in);
  }
  if (hasReadError(in)) {
    in.problem = std::string("read error (") + std::strerror(errno) + ")";
    return false;
  }
  if (token.empty()) {
    in.problem = std::string("file ends early, expected ") + expected;
    return false;
  }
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

// One coordinate: a real within kMaxSceneCoordinate.
bool readCoordinate(SceneInput& in, double& value) {
  if (!readReal(in, value)) return false;
  if (std::fabs(value) > kMaxSceneCoordinate) {
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g", kMaxSceneCoordinate);
    in.problem = "coordinate " + describeNumber(value) + " beyond the limit of +-" + bound;
    return false;
  }
  return true;
}

// The one-line finding: "scene: <file>: <field>: <what>".
bool fail(const std::string& path, const std::string& field, const std::string& what,
          std::string& error) {
  error = "scene: " + path + ": " + field + ": " + what;
  return false;
}

bool failRead(const std::string& path, const std::string& field, const SceneInput& in,
              std::string& error) {
  return fail(path, field, in.problem, error);
}

bool checkRange(const std::string& path, const char* field, int value, int low, int high,
                std::string& error) {
  if (value < low || value > high) {
    return fail(path, field,
                std::to_string(value) + " outside " + std::to_string(low) + ".." +
                    std::to_string(high),
                error);
  }
  return true;
}

bool checkAtLeast(const std::string& path, const char* field, int value, int low,
                  std::string& error) {
  if (value < low) {
    return fail(path, field, std::to_string(value) + " below " + std::to_string(low), error);
  }
  return true;
}

// Reads one grid of `count` reals into `grid`.
bool readGrid(SceneInput& in, const std::string& path, int patchIndex, const char* gridName,
              int count, DoubleArray& grid, std::string& error) {
  grid.clear();
  for (int i = 0; i < count; ++i) {
    double value = 0.0;
    if (!readCoordinate(in, value)) {
      return failRead(path,
                      "patch " + std::to_string(patchIndex) + " " + gridName + " number " +
                          std::to_string(i + 1) + " of " + std::to_string(count),
                      in, error);
    }
    grid.push_back(value);
  }
  return true;
}

bool readKeyTimes(SceneInput& in, const std::string& path, int keyCount, DoubleArray& keyTimes,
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

bool readKeyPositions(SceneInput& in, const std::string& path, int keyCount, int vertexCount,
                      std::vector<Vec3dArray>& keyPositions, std::string& error) {
  for (int k = 0; k < keyCount; ++k) {
    Vec3dArray positions;
    for (int v = 0; v < vertexCount; ++v) {
      double xyz[kCoordinatesPerPoint] = {0.0, 0.0, 0.0};
      for (int axis = 0; axis < kCoordinatesPerPoint; ++axis) {
        if (!readCoordinate(in, xyz[axis])) {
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

bool readPatchCorners(SceneInput& in, const std::string& path, int patchCount, int vertexCount,
                      std::vector<IntArray>& patchCorners, std::string& error) {
  for (int p = 0; p < patchCount; ++p) {
    IntArray corners;
    for (int c = 0; c < kCornersPerTriangle; ++c) {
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

// Everything after the open: fills `scene`, which the caller hands out
// only when the whole file was good.
bool readSceneBody(SceneInput& in, const std::string& path, Scene& scene, std::string& error) {
  int reserved = 0;
  int& maxLevel = scene.maxLevel;
  int patchCount = 0;
  ControlMesh& mesh = scene.controlMesh;
  if (!readInt(in, maxLevel)) return failRead(path, "level L", in, error);
  if (!checkRange(path, "level L", maxLevel, 0, kMaxSupportedLevel, error)) return false;
  if (!readInt(in, patchCount)) return failRead(path, "patch count P", in, error);
  if (!checkAtLeast(path, "patch count P", patchCount, 0, error)) return false;
  if (!readInt(in, reserved)) return failRead(path, "reserved number", in, error);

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
    scene.patches.push_back(makePatch(firstGrids[p], secondGrid, maxLevel));
    DoubleArray().swap(firstGrids[p]);
    secondGrid.clear();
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

// Room for any double in "%.17g" and for any int.
constexpr int kNumberBufferSize = 40;
// Printed as the third header integer, which readers ignore.
constexpr int kReservedHeaderValue = 0;

void appendReal(std::string& text, double value) {
  char buffer[kNumberBufferSize];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  text += buffer;
}

void appendInt(std::string& text, int value) {
  char buffer[kNumberBufferSize];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  text += buffer;
}

void appendPoint(std::string& text, const Vec3d& p) {
  appendReal(text, p.x);
  text += ' ';
  appendReal(text, p.y);
  text += ' ';
  appendReal(text, p.z);
  text += '\n';
}

SceneReadResult finishRead(SceneInput& in, const std::string& path, Scene& scene,
                           std::string& error) {
  Scene read;
  if (!readSceneBody(in, path, read, error)) return SceneReadResult::kMalformed;
  scene = std::move(read);
  return SceneReadResult::kRead;
}

}  // namespace

SceneReadResult readScene(const std::string& path, Scene& scene, std::string& error) {
  SceneInput in;
  in.file = std::fopen(path.c_str(), "r");
  if (in.file == nullptr) {
    error = "scene: " + path + ": cannot open (" + std::strerror(errno) + ")";
    return SceneReadResult::kCannotOpen;
  }
  const SceneReadResult result = finishRead(in, path, scene, error);
  std::fclose(in.file);
  return result;
}

SceneReadResult parseScene(const std::string& text, const std::string& name, Scene& scene,
                           std::string& error) {
  SceneInput in;
  in.text = &text;
  return finishRead(in, name, scene, error);
}

std::string formatScene(const Scene& scene) {
  const ControlMesh& control = scene.controlMesh;
  std::string text;
  appendInt(text, scene.maxLevel);
  text += ' ';
  appendInt(text, static_cast<int>(scene.patches.size()));
  text += ' ';
  appendInt(text, kReservedHeaderValue);
  text += "\n\n";
  for (int shape = 0; shape < kSceneShapeCount; ++shape) {
    for (const Patch& patch : scene.patches) {
      for (const PatchVertex& vertex : patch.vertices) appendPoint(text, vertex.shapePos[shape]);
      text += '\n';
    }
  }
  const int vertexCount =
      control.keyPositions.empty() ? 0 : static_cast<int>(control.keyPositions[0].size());
  appendInt(text, vertexCount);
  text += ' ';
  appendInt(text, static_cast<int>(control.keyTimes.size()));
  text += "\n\n";
  for (double time : control.keyTimes) {
    appendReal(text, time);
    text += '\n';
  }
  text += '\n';
  for (const Vec3dArray& key : control.keyPositions) {
    for (const Vec3d& p : key) appendPoint(text, p);
    text += '\n';
  }
  for (const IntArray& corners : control.patchCorners) {
    for (size_t i = 0; i < corners.size(); ++i) {
      if (i > 0) text += ' ';
      appendInt(text, corners[i]);
    }
    text += '\n';
  }
  return text;
}

bool writeScene(const std::string& path, const Scene& scene, std::string& error) {
  const std::string text = formatScene(scene);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "scene: " + path + ": cannot open for writing (" + std::strerror(errno) + ")";
    return false;
  }
  const size_t written = std::fwrite(text.data(), 1, text.size(), file);
  const bool closed = std::fclose(file) == 0;
  if (written != text.size() || !closed) {
    error = "scene: " + path + ": write failed";
    return false;
  }
  return true;
}
