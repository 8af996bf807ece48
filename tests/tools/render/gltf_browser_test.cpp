// A glTF export opened by another program: three.js in headless Chromium
// draws the default scene's export at t = 0.5 through the viewer's camera,
// and its silhouette is compared with prelune-render's own frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/tools/render/png_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEdge = 320;
constexpr int kBrowserSeconds = 180;
constexpr const char* kVirtualTimeMs = "8000";
constexpr std::uint8_t kWhite = 255;
// Pixels on which the two silhouettes disagree, as a share of the pixels
// either covers: rasterisation differs along the outline only.
constexpr double kAllowedDisagreement = 0.005;

ProgramRun runRender(const std::vector<std::string>& arguments, const std::string& workDir) {
  std::vector<std::string> argv = {buildPath("prelune-render")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, workDir);
}

// True for every pixel that is not the white background.
std::vector<bool> findSilhouette(const Picture& picture) {
  std::vector<bool> covered;
  for (std::size_t i = 0; i + kPictureChannels <= picture.pixels.size(); i += kPictureChannels) {
    covered.push_back(picture.pixels[i] != kWhite || picture.pixels[i + 1] != kWhite ||
                      picture.pixels[i + 2] != kWhite);
  }
  return covered;
}

struct Overlap {
  int either = 0;
  int differ = 0;
  double disagreement() const { return either > 0 ? static_cast<double>(differ) / either : 1.0; }
};

Overlap compareSilhouettes(const std::vector<bool>& a, const std::vector<bool>& b) {
  Overlap overlap;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    overlap.either += a[i] || b[i] ? 1 : 0;
    overlap.differ += a[i] != b[i] ? 1 : 0;
  }
  return overlap;
}

TEST(GltfInBrowser, ThreeJsDrawsTheViewersSilhouetteHalfwayThroughTheMorph) {
  const std::string dir = makeTempDir("gltf-browser");
  const std::string data = dir + "/data";
  const ProgramRun generated = runProgram({buildPath("prelune-scene"), "generate", data}, dir);
  ASSERT_EQ(generated.exitCode, 0) << generated.err;
  const std::string size = std::to_string(kEdge);
  const ProgramRun exported =
      runRender({"--data", data, "--bezier", "--gltf", "morph.glb"}, dir);
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const ProgramRun viewer =
      runRender({"--data", data, "--bezier", "--no-normal-map", "--t", "0,0.5", "--width", size,
                 "--height", size, "--out", "viewer{t}.png"},
                dir);
  ASSERT_EQ(viewer.exitCode, 0) << viewer.err;

  const std::string page = std::string(PRELUNE_SOURCE_DIR) + "/tests/export/three_view.html";
  const std::string url = "file://" + page + "?model=file://" + dir + "/morph.glb&t=0.5&size=" +
                          size;
  const ProgramRun browser = runProgram(
      {"/usr/bin/env", "chromium", "--headless", "--no-sandbox", "--use-angle=swiftshader",
       "--enable-unsafe-swiftshader", "--allow-file-access-from-files", "--hide-scrollbars",
       "--user-data-dir=" + dir + "/profile", "--window-size=" + size + "," + size,
       "--virtual-time-budget=" + std::string(kVirtualTimeMs), "--screenshot=" + dir + "/three.png",
       url},
      dir, {}, kBrowserSeconds);
  ASSERT_EQ(browser.exitCode, 0) << browser.err;

  Picture three;
  Picture halfway;
  Picture start;
  ASSERT_TRUE(readPngAsRgb(dir + "/three.png", three));
  ASSERT_TRUE(readPngAsRgb(dir + "/viewer0.5.png", halfway));
  ASSERT_TRUE(readPngAsRgb(dir + "/viewer0.png", start));
  ASSERT_EQ(three.width, kEdge);
  ASSERT_EQ(three.height, kEdge);
  const std::vector<bool> drawn = findSilhouette(three);
  const Overlap same = compareSilhouettes(drawn, findSilhouette(halfway));
  // A real surface, not an empty page: a good part of the frame.
  EXPECT_GT(same.either, kEdge * kEdge / 4);
  EXPECT_LT(same.disagreement(), kAllowedDisagreement)
      << same.differ << " of " << same.either << " pixels differ";
  // The comparison sees the morph: the start shape does not pass it.
  const Overlap other = compareSilhouettes(drawn, findSilhouette(start));
  EXPECT_GT(other.disagreement(), kAllowedDisagreement)
      << other.differ << " of " << other.either << " pixels differ";
  fs::remove_all(dir);
}

}  // namespace
