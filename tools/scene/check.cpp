/*
 * Reads a scene file and turns its summary into the report the tool prints. checkScene fills a
 * SceneSummary, and formatSceneSummary formats it without measuring anything itself. Key times and
 * morph values go through formatExact so that they read back unchanged, while box ranges and gaps
 * are rounded to six digits. The watertight verdict comes last, with its reasons in brackets.
 */
#include "tools/scene/check.h"

#include <cstdio>
#include <cstdlib>

#include "scene/scene_file.h"

constexpr int kShortestDigits = 15; // tried before the full 17 digits
constexpr int kFullDigits = 17;
constexpr int kBoxDigits = 6;
constexpr int kTextBufferSize = 64;

static std::string formatNumber(double value, int digits) {
  char text[kTextBufferSize];
  // %g drops trailing zeros, so 0.5 stays "0.5" at any precision. Even 17 digits with sign, point
  // and exponent take about 24 characters, well within the buffer.
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// The shortest of 15 and 17 significant digits that reads back exactly.
static std::string formatExact(double value) {
  // 0.3 reads back from 15 digits and prints as 0.3; the sum 0.1 + 0.2 does not and prints as
  // 0.30000000000000004.
  const std::string shortText = formatNumber(value, kShortestDigits);
  return std::strtod(shortText.c_str(), nullptr) == value ? shortText
                                                          : formatNumber(value, kFullDigits);
}

static std::string formatRange(double low, double high) {
  return "[" + formatNumber(low, kBoxDigits) + ", " + formatNumber(high, kBoxDigits) + "]";
}

bool checkScene(const char* path, SceneSummary& summary, std::string& error) {
  Scene scene;
  // On failure the message is the reader's own and summary is left untouched.
  if (readScene(path, scene, error) != SceneReadResult::kRead) return false;
  summary = summarizeScene(scene);
  return true;
}
std::string formatSceneSummary(const char* path, const SceneSummary& summary) {
  std::string text = std::string("scene: ") + path + "\n";
  text += "L " + std::to_string(summary.maxLevel) + ", P " + std::to_string(summary.patchCount) +
          ", V " + std::to_string(summary.controlVertexCount) + ", K " +
          std::to_string(summary.keyCount) + "\n";
  text += "key times:";
  for (double time : summary.keyTimes) {
    text += " " + formatExact(time);
  }
  text += "\n";
  for (size_t s = 0; s < summary.shapeBoxes.size(); ++s) {
    const ShapeBox& box = summary.shapeBoxes[s];
    text += "shape " + std::to_string(s) + " box: x " + formatRange(box.low.x, box.high.x) +
            ", y " + formatRange(box.low.y, box.high.y) + ", z " +
            formatRange(box.low.z, box.high.z) + "\n";
  }
  text += "corners at first and last key: " +
          (summary.cornerMismatchCount == 0
               ? std::string("yes")
               : "no, " + std::to_string(summary.cornerMismatchCount) + " differ") +
          "\n";
  const EdgeReport& edges = summary.edges;
  // Joined once, since several of the reasons below quote the same list of t values.
  std::string morphValues;
  for (size_t i = 0; i < kCheckedMorphValues.size(); ++i) {
    morphValues += (i > 0 ? ", " : "") + formatExact(kCheckedMorphValues[i]);
  }
  text += "edges: " + std::to_string(edges.sharedEdgeCount) + " shared, " +
          std::to_string(edges.openEdgeCount) + " open, " +
          std::to_string(edges.crowdedEdgeCount) + " in three or more patches\n";
  // The yes or no is the summary's own flag, while the reasons are derived here from its counts. A
  // new cause of failure therefore needs its own reason below, or the line would say that the
  // vertices coincide.
  text += std::string("watertight: ") + (edges.watertight ? "yes" : "no") + " (";
  // Kept apart from text so that "; " goes only between reasons and an empty string means that
  // none was found.
  std::string reasons;
  const auto addReason = [&reasons](const std::string& reason) {
    reasons += (reasons.empty() ? "" : "; ") + reason;
  };
  if (edges.openEdgeCount > 0) {
    addReason(std::to_string(edges.openEdgeCount) + " open edge" +
              (edges.openEdgeCount == 1 ? "" : "s") + ", the surface is not closed");
  }
  if (edges.crowdedEdgeCount > 0) {
    addReason(std::to_string(edges.crowdedEdgeCount) + " edge" +
              (edges.crowdedEdgeCount == 1 ? "" : "s") + " in three or more patches");
  }
  if (edges.nonFiniteCount > 0) {
    addReason("t = " + morphValues + ": " + std::to_string(edges.nonFiniteCount) +
              " edge vertex positions are not finite");
  }
  if (edges.maxGap > 0.0) {
    addReason("t = " + morphValues + ": largest gap " + formatNumber(edges.maxGap, kBoxDigits) +
              " between patches " + std::to_string(edges.gapPatchA) + " and " +
              std::to_string(edges.gapPatchB) + " at t = " + formatExact(edges.gapMorphT));
  }
  if (reasons.empty()) {
    addReason("t = " + morphValues + ": shared edge vertices coincide exactly");
  }
  text += reasons + ")\n";
  return text;
}
