/*
 * Turns landmark input, either one text file or two picked-points files, into named pairs of
 * points. readLandmarks chooses the form from the argument, loads the files whole and hands their
 * text to the matching parser; the parsers open no files themselves. Both parsers gather their
 * results locally and append to the caller's `pairs` only after all checks have passed, so a
 * failed call leaves `pairs` as it was. A failed read or parse returns false with a message in
 * `error`.
 */
#include "import/landmark_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <tinyxml2.h>

constexpr const char* kMessagePrefix = "landmarks: ";
constexpr char kCommentMark = '#';
constexpr int kCoordinateCount = 6;
constexpr const char* kPickedPointsSuffix = ".pp";
constexpr char kPickedPointsSeparator = ',';
constexpr const char* kPickedPointsRoot = "PickedPoints";
constexpr const char* kPointElement = "point";
constexpr const char* kAxisNames[3] = {"x", "y", "z"};
constexpr const char* kInactive = "0";
constexpr size_t kQuotedLength = 40;

static std::string describeFile(const std::string& fileName) {
  return std::string(kMessagePrefix) + fileName + ": ";
}

// A value as messages quote it: on one line, control characters shown as
// '?', cut after kQuotedLength characters.
static std::string quoteValue(const std::string& value) {
  std::string quoted = value.substr(0, kQuotedLength);
  for (char& c : quoted) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
    // negative there and be replaced as if they were control characters.
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = '?';
  }
  return "\"" + quoted + (value.size() > kQuotedLength ? "...\"" : "\"");
}

static bool holdsControlCharacter(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') return true;
  }
  return false;
}

// Carriage return counts as blank, so lines ending in CRLF parse like those ending in LF. Newline
// is not in the set; the text parser has already split on it.
static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

static std::string trim(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// A whole token as a finite number.
static bool parseNumber(const std::string& token, double& value) {
  // strtod leaves `end` at the start of an empty string, so the whole-token test below would
  // accept it as a number.
  if (token.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(token.c_str(), &end);
  // Both tests are needed: "1.5x" stops at the x, while "1e999" is read to its end but gives
  // infinity. "nan" and "inf" also fail the second test.
  return end == token.c_str() + token.size() && std::isfinite(value);
}

// The next blank-separated token of `line` from `at`, which moves past it.
static std::string nextToken(const std::string& line, size_t& at) {
  while (at < line.size() && isBlank(line[at])) ++at;
  const size_t start = at;
  while (at < line.size() && !isBlank(line[at])) ++at;
  // An empty result means that the line has run out, which is how the caller notices missing
  // coordinates.
  return line.substr(start, at - start);
}

static bool endsWith(const std::string& text, const char* suffix) {
  const size_t length = std::strlen(suffix);
  // The length test comes first because the subtraction would wrap round for a text shorter than
  // the suffix.
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

static bool readFileText(const std::string& path, std::string& text, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = describeFile(path) + "cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  std::ostringstream contents;
  // An empty file sets the failbit of `contents`, not the badbit of `file`, so it passes as empty
  // text and is left for the parsers to refuse.
  contents << file.rdbuf();
  if (file.bad()) {
    error = describeFile(path) + "cannot be read (read error)";
    return false;
  }
  text = contents.str();
  return true;
}

bool parseLandmarkText(const std::string& fileName, const std::string& text,
                       std::vector<LandmarkPair>& pairs, std::string& error) {
  std::vector<LandmarkPair> found;
  std::map<std::string, int> nameLines;
  int lineNumber = 0;
  size_t lineStart = 0;
  // With "a\n" (size 2) the second round starts at 2 and sees an empty line, which is skipped.
  // Without the final newline lineStart goes from 0 to size + 1 and the loop ends, so the last
  // line is parsed either way.
  while (lineStart <= text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    std::string line = text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    ++lineNumber;
    const size_t comment = line.find(kCommentMark);
    // The comment goes before any check, so it may hold any bytes. It also means that a name
    // cannot contain the mark.
    if (comment != std::string::npos) line.erase(comment);
    if (line.find('\0') != std::string::npos) {
      error = describeFile(fileName) + "line " + std::to_string(lineNumber) +
              ": holds a NUL byte (not a text file?)";
      return false;
    }
    if (trim(line).empty()) continue;
    const std::string where = describeFile(fileName) + "line " + std::to_string(lineNumber) + ": ";
    LandmarkPair pair;
    double values[kCoordinateCount];
    size_t at = 0;
    for (int k = 0; k < kCoordinateCount; ++k) {
      const std::string token = nextToken(line, at);
      if (token.empty()) {
        error = where + "expected 6 coordinates \"xA yA zA xB yB zB [name]\", found " +
                std::to_string(k);
        return false;
      }
      if (!parseNumber(token, values[k])) {
        error = where + "coordinate " + std::to_string(k + 1) + " " + quoteValue(token) +
                " is not a finite number";
        return false;
      }
    }
    pair.points[0] = {values[0], values[1], values[2]};
    pair.points[1] = {values[3], values[4], values[5]};
    // `at` stands just past the sixth coordinate, so "0 0 1 0 0 1 left eye" gives the name "left
    // eye". Outer tabs are trimmed, but a tab inside the name is refused below as a control
    // character.
    pair.name = trim(line.substr(at));
    if (holdsControlCharacter(pair.name)) {
      error = where + "the name " + quoteValue(pair.name) + " holds a control character";
      return false;
    }
    // The number counts pairs, not lines. A default name goes through the duplicate check too: if
    // the first pair is named "landmark 2" and the second has no name, the second is refused.
    if (pair.name.empty()) pair.name = "landmark " + std::to_string(found.size() + 1);
    const auto earlier = nameLines.find(pair.name);
    if (earlier != nameLines.end()) {
      error = where + "name \"" + pair.name + "\" already given on line " +
              std::to_string(earlier->second);
      return false;
    }
    nameLines[pair.name] = lineNumber;
    found.push_back(pair);
  }
  if (found.empty()) {
    error = describeFile(fileName) + "no landmarks";
    return false;
  }
  pairs.insert(pairs.end(), found.begin(), found.end());
  return true;
}

// One point of a picked-points file.
struct PickedPoint {
  std::string name;
  Vec3d point;
};

// Appends the active points in document order. On failure `points` may already hold some of them,
// so the caller has to drop the list.
static bool parsePickedFile(const std::string& fileName, const std::string& text,
                            std::vector<PickedPoint>& points, std::string& error) {
  tinyxml2::XMLDocument document;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
    error = describeFile(fileName) + "not a picked-points file: XML error at line " +
            std::to_string(document.ErrorLineNum()) + " (" + document.ErrorName() + ")";
    return false;
  }
  const tinyxml2::XMLElement* root = document.RootElement();
  if (root == nullptr || std::strcmp(root->Name(), kPickedPointsRoot) != 0) {
    error = describeFile(fileName) + "not a picked-points file: the root element is not <" +
            kPickedPointsRoot + ">";
    return false;
  }
  std::map<std::string, int> nameLines;
  // Only <point> elements directly under the root are visited; other elements are passed over.
  for (const tinyxml2::XMLElement* element = root->FirstChildElement(kPointElement);
       element != nullptr; element = element->NextSiblingElement(kPointElement)) {
    const std::string where =
        describeFile(fileName) + "point on line " + std::to_string(element->GetLineNum()) + ": ";
    const char* name = element->Attribute("name");
    if (name == nullptr || trim(name).empty()) {
      error = where + "has no name";
      return false;
    }
    const char* active = element->Attribute("active");
    // This comes after the name check but before the others, so an inactive point still needs a
    // name, yet may lack coordinates or repeat another point's name. A missing attribute or any
    // other value leaves the point active.
    if (active != nullptr && trim(active) == kInactive) continue;
    PickedPoint picked;
    picked.name = trim(name);
    if (holdsControlCharacter(picked.name)) {
      error = where + "the name " + quoteValue(picked.name) + " holds a control character";
      return false;
    }
    const std::string named = describeFile(fileName) + "point \"" + picked.name + "\": ";
    double values[3];
    for (int axis = 0; axis < 3; ++axis) {
      const char* value = element->Attribute(kAxisNames[axis]);
      if (value == nullptr) {
        error = named + "has no " + kAxisNames[axis];
        return false;
      }
      if (!parseNumber(trim(value), values[axis])) {
        error = named + kAxisNames[axis] + " " + quoteValue(value) + " is not a finite number";
        return false;
      }
    }
    picked.point = {values[0], values[1], values[2]};
    const auto earlier = nameLines.find(picked.name);
    if (earlier != nameLines.end()) {
      error = named + "named twice (lines " + std::to_string(earlier->second) + " and " +
              std::to_string(element->GetLineNum()) + ")";
      return false;
    }
    nameLines[picked.name] = element->GetLineNum();
    points.push_back(picked);
  }
  return true;
}

bool parsePickedPoints(const std::string& fileNameA, const std::string& textA,
                       const std::string& fileNameB, const std::string& textB,
                       std::vector<LandmarkPair>& pairs, std::string& error) {
  std::vector<PickedPoint> points[2];
  if (!parsePickedFile(fileNameA, textA, points[0], error)) return false;
  if (!parsePickedFile(fileNameB, textB, points[1], error)) return false;
  const std::string fileNames[2] = {fileNameA, fileNameB};
  std::map<std::string, Vec3d> byName[2];
  for (int s = 0; s < 2; ++s) {
    for (const PickedPoint& p : points[s]) byName[s][p.name] = p.point;
  }
  // Both directions are checked because the pairing below walks A's points only, and a point found
  // just in B would be dropped without a message. A point active in one file and inactive in the
  // other is refused here as well.
  for (int s = 0; s < 2; ++s) {
    for (const PickedPoint& p : points[s]) {
      if (byName[1 - s].count(p.name) == 0) {
        error = describeFile(fileNames[s]) + "point \"" + p.name + "\" has no partner in " +
                fileNames[1 - s];
        return false;
      }
    }
  }
  // Once the partner check has passed, both files hold the same names, so an empty list for A
  // means an empty list for B.
  if (points[0].empty()) {
    error = describeFile(fileNameA) + "no landmarks (no active <point> in either file)";
    return false;
  }
  for (const PickedPoint& p : points[0]) {
    LandmarkPair pair;
    pair.name = p.name;
    pair.points[0] = p.point;
    // The partner check has shown that the name exists, so operator[] finds it and does not insert
    // a default point.
    pair.points[1] = byName[1][p.name];
    pairs.push_back(pair);
  }
  return true;
}

bool splitPickedPointsArgument(const std::string& argument, std::string& fileA,
                               std::string& fileB) {
  // The split is at the first comma and the suffix test is case-sensitive. "a.pp,b.pp" names two
  // files, while "a,1.pp,b.pp" splits into "a" and "1.pp,b.pp" and so counts as one file name.
  // When there is a comma, both outputs are overwritten even if the answer is false.
  const size_t comma = argument.find(kPickedPointsSeparator);
  if (comma == std::string::npos) return false;
  fileA = argument.substr(0, comma);
  fileB = argument.substr(comma + 1);
  return endsWith(fileA, kPickedPointsSuffix) && endsWith(fileB, kPickedPointsSuffix);
}

bool readLandmarks(const std::string& argument, std::vector<LandmarkPair>& pairs,
                   std::string& error) {
  std::string fileA, fileB;
  if (splitPickedPointsArgument(argument, fileA, fileB)) {
    std::string textA, textB;
    // The second file is not opened when the first fails, so `error` speaks of the first one that
    // could not be read.
    if (!readFileText(fileA, textA, error) || !readFileText(fileB, textB, error)) return false;
    return parsePickedPoints(fileA, textA, fileB, textB, pairs, error);
  }
  std::string text;
  if (!readFileText(argument, text, error)) return false;
  return parseLandmarkText(argument, text, pairs, error);
}
