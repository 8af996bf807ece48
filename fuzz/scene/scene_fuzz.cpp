// Fuzz target of the scene reader and the checker's evaluation: any bytes,
// read as a scene file from memory. Beyond surviving them it checks that a
// refusal is one line naming the file and leaves the scene alone, that an
// accepted scene written back reads back to the same text, that the
// checker's evaluation of it stays finite (the reader's coordinate bound
// must keep it so) and that the printed verdict agrees with its reasons.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scene/check.h"
#include "scene/scene_file.h"
#include "tools/scene/check.h"

namespace {

constexpr const char* kName = "fuzz.prl";
constexpr int kUntouchedLevel = -5;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "scene_fuzz: %s\n", what);
  std::abort();
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool isFinite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void checkSummary(Scene& scene) {
  const SceneSummary summary = summarizeScene(scene);
  require(summary.maxLevel == scene.maxLevel, "summary level differs");
  require(summary.patchCount == static_cast<int>(scene.patches.size()), "summary patch count differs");
  require(summary.keyCount == static_cast<int>(scene.controlMesh.keyTimes.size()),
          "summary key count differs");
  const EdgeReport& edges = summary.edges;
  require(edges.nonFiniteCount == 0, "a scene the reader accepts evaluates to non-finite positions");
  require(std::isfinite(edges.maxGap), "the largest gap is not finite");
  for (const ShapeBox& box : summary.shapeBoxes) {
    require(isFinite(box.low) && isFinite(box.high), "a shape box is not finite");
  }
  require(!edges.watertight || (edges.openEdgeCount == 0 && edges.crowdedEdgeCount == 0 &&
                                 edges.maxGap == 0.0 && edges.nonFiniteCount == 0),
          "watertight with open, crowded or gaping edges");

  const std::string text = formatSceneSummary(kName, summary);
  require(!text.empty() && text.back() == '\n', "the summary does not end its last line");
  const bool saysYes = contains(text, "watertight: yes (");
  const bool saysNo = contains(text, "watertight: no (");
  require(saysYes != saysNo, "the summary gives no single verdict");
  require(saysYes == edges.watertight, "the printed verdict differs from the check");
  require(contains(text, "coincide exactly") == saysYes,
          "the explanation of the verdict contradicts it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Scene scene;
  scene.maxLevel = kUntouchedLevel;
  std::string error;
  const SceneReadResult result = parseScene(text, kName, scene, error);
  if (result != SceneReadResult::kRead) {
    require(result == SceneReadResult::kMalformed, "text in memory cannot fail to open");
    require(scene.maxLevel == kUntouchedLevel && scene.patches.empty(), "a refused scene changed the record");
    require(error.rfind(std::string("scene: ") + kName + ": ", 0) == 0, "a refusal does not name the file");
    require(error.find('\n') == std::string::npos, "a refusal is more than one line");
    return 0;
  }

  // Written back, the scene reads back to the same text.
  const std::string written = formatScene(scene);
  Scene again;
  std::string againError;
  require(parseScene(written, kName, again, againError) == SceneReadResult::kRead,
          "a written scene does not read back");
  require(formatScene(again) == written, "a written scene reads back different");

  checkSummary(scene);
  return 0;
}
