/*
 * The generator runs twice before the first test, into two separate folders, and the tests then
 * compare and decode what it wrote. The scene file is loaded through the viewer's own loader, and
 * the atlases are checked against images painted afresh in memory. The run-length variant is
 * generated separately and compared with the raw files of the first folder. The shared folders are
 * only read by the tests and are removed when the suite ends.
 */
#include "tools/scene/generate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/scene.h"
#include "image/tga.h"
#include "render/atlas.h"
#include "tests/support/run_program.h"
#include "tools/scene/atlas_painter.h"
#include "tools/scene/default_scene.h"
#include "tools/scene/shapes.h"

namespace {

// The names are spelled out so that a renamed or missing output fails here even if the program's
// own tables change with it.
const char* const kGeneratedFiles[] = {"veti.prl",      "venus256.tga",  "tiger256.tga",
                                       "venus512.tga",  "tiger512.tga",  "venus1024.tga",
                                       "tiger1024.tga"};

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before relying on the contents.
std::vector<char> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool readImage(const std::string& path, TgaImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  // The result is kept in a variable so that the file is closed whether or not the decoding
  // succeeds.
  const bool good = readTga(file, path.c_str(), kAtlasMaxPixels, image);
  std::fclose(file);
  return good;
}

// Generation is done once for the suite because all tests can share its output. The outcome is
// stored in the static flags and checked in SetUp, where a fatal failure keeps the test body from
// running on absent files.
class Generate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    first_ = new std::string(makeTempDir("prelune-generate-a"));
    // A directory that does not exist yet, two levels deep.
    second_ = new std::string(makeTempDir("prelune-generate-b") + "/made/here");
    std::string error;
    firstGood_ = generateSceneFiles(*first_, TgaEncoding::kRaw, error);
    secondGood_ = generateSceneFiles(*second_, TgaEncoding::kRaw, error);
    message_ = new std::string(error);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*first_);
    // The path ends in /made/here, so going up two levels reaches the temporary folder itself, and
    // removing that takes everything below it.
    std::filesystem::remove_all(std::filesystem::path(*second_).parent_path().parent_path());
    delete first_;
    delete second_;
    delete message_;
  }
  void SetUp() override {
    ASSERT_TRUE(firstGood_) << *message_;
    ASSERT_TRUE(secondGood_) << *message_;
  }

  static std::string* first_;
  static std::string* second_;
  static std::string* message_;
  static bool firstGood_;
  static bool secondGood_;
};

std::string* Generate::first_ = nullptr;
std::string* Generate::second_ = nullptr;
std::string* Generate::message_ = nullptr;
bool Generate::firstGood_ = false;
bool Generate::secondGood_ = false;

} // namespace

TEST_F(Generate, WritesTheSameBytesOnEveryRun) {
  for (const char* name : kGeneratedFiles) {
    SCOPED_TRACE(name);
    const std::vector<char> a = readBytes(*first_ + "/" + name);
    const std::vector<char> b = readBytes(*second_ + "/" + name);
    // Two unreadable files would both be empty and compare equal, so this has to come before the
    // comparison.
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
  }
}

TEST_F(Generate, SceneLoadsWithTheViewerReaderWithinEveryLimit) {
  AppState state;
  std::string error;
  const std::string path = *first_ + "/" + kDefaultSceneFile;
  ASSERT_TRUE(loadSceneFile(path.c_str(), state, error)) << error;
  const ControlMesh& mesh = state.scene.controlMesh;
  EXPECT_EQ(state.scene.maxLevel, kDefaultSceneLevel);
  EXPECT_GE(static_cast<int>(state.scene.patches.size()), 32);
  EXPECT_LE(static_cast<int>(state.scene.patches.size()), kAtlasTilesPerRow * kAtlasTilesPerRow);
  // The next line indexes the first key, so an empty list must stop the test here.
  ASSERT_FALSE(mesh.keyPositions.empty());
  const int vertexCount = static_cast<int>(mesh.keyPositions[0].size());
  EXPECT_GE(vertexCount, 13);
  ASSERT_GE(mesh.keyTimes.size(), 4u);
  EXPECT_EQ(mesh.keyTimes.front(), 0.0);
  EXPECT_EQ(mesh.keyTimes.back(), 1.0);
  for (size_t k = 1; k < mesh.keyTimes.size(); ++k) {
    EXPECT_GT(mesh.keyTimes[k], mesh.keyTimes[k - 1]);
  }
  // The comparison is exact, so the writer has to print enough digits for each time to come back
  // as the same double.
  EXPECT_EQ(mesh.keyTimes, kDefaultKeyTimes) << "times read back exactly";
  ASSERT_EQ(static_cast<int>(mesh.patchCorners.size()), static_cast<int>(state.scene.patches.size()));
  for (const IntArray& corners : mesh.patchCorners) {
    ASSERT_EQ(corners.size(), 3u);
    for (int c : corners) {
      EXPECT_GE(c, 0);
      EXPECT_LT(c, vertexCount);
    }
  }
}

TEST_F(Generate, AtlasesReadBackAsThePaintedImages) {
  const BaseMesh mesh = makeBaseMesh();
  // The order must follow the program's size index, largest first, because the same index selects
  // the file names below.
  static const int kTextureSizes[kAtlasSizeCount] = {1024, 512, 256};
  for (int sizeIndex = 0; sizeIndex < kAtlasSizeCount; ++sizeIndex) {
    const int textureSize = kTextureSizes[sizeIndex];
    const char* names[kShapeCount] = {startAtlasFileName(sizeIndex), endAtlasFileName(sizeIndex)};
    for (int shape = 0; shape < kShapeCount; ++shape) {
      SCOPED_TRACE(names[shape]);
      const std::string path = *first_ + "/" + names[shape];
      const std::vector<char> bytes = readBytes(path);
      // A TGA header is 18 bytes long. Anything longer has image data, and the header bytes read
      // next are within bounds.
      ASSERT_GT(bytes.size(), 18u);
      EXPECT_EQ(bytes[2], 2) << "uncompressed true-colour";
      EXPECT_EQ(bytes[16], 24) << "24 bits per pixel";
      TgaImage image;
      ASSERT_TRUE(readImage(path, image));
      EXPECT_EQ(image.width, textureSize);
      EXPECT_EQ(image.height, textureSize);
      EXPECT_EQ(image.components, 3);
      EXPECT_EQ(image.format, kFormatBgr);
      // The painter takes the interior width of a tile, which is the tile's share of the texture
      // less two texels. The arguments must match those of the generator, or the pixels would
      // differ although the file is good.
      const TgaImage painted = paintNormalAtlas(mesh, shape, kDefaultSceneLevel, textureSize,
                                                textureSize / kAtlasTilesPerRow - 2);
      EXPECT_TRUE(image.pixels == painted.pixels);
    }
  }
}

TEST_F(Generate, RunLengthAtlasesDecodeToTheSamePixels) {
  const std::string dir = makeTempDir("prelune-generate-rle");
  std::string error;
  ASSERT_TRUE(generateSceneFiles(dir, TgaEncoding::kRunLength, error)) << error;
  // The encoding concerns the images only, so the scene file has to stay identical byte for byte.
  EXPECT_TRUE(readBytes(dir + "/veti.prl") == readBytes(*first_ + "/veti.prl"));
  for (int sizeIndex = 0; sizeIndex < kAtlasSizeCount; ++sizeIndex) {
    for (const char* name : {startAtlasFileName(sizeIndex), endAtlasFileName(sizeIndex)}) {
      SCOPED_TRACE(name);
      const std::vector<char> packed = readBytes(dir + "/" + name);
      ASSERT_GT(packed.size(), 18u);
      EXPECT_EQ(packed[2], 10) << "run-length true-colour";
      // Each packed atlas must actually be smaller, which shows that runs were found and not
      // merely that the type byte changed.
      EXPECT_LT(packed.size(), readBytes(*first_ + "/" + name).size());
      TgaImage rle, raw;
      ASSERT_TRUE(readImage(dir + "/" + name, rle));
      ASSERT_TRUE(readImage(*first_ + "/" + name, raw));
      // Comparing decoded pixels rather than file bytes is what shows the packing to be lossless.
      EXPECT_TRUE(rle.pixels == raw.pixels);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(GenerateFailure, DirectoryThatCannotBeMadeIsNamed) {
  const std::string dir = makeTempDir("prelune-generate-file");
  const std::string blocker = dir + "/plain-file";
  // A regular file now stands where a parent folder would be needed, so creating anything below it
  // must fail.
  std::ofstream(blocker) << "not a directory";
  std::string error;
  EXPECT_FALSE(generateSceneFiles(blocker + "/out", TgaEncoding::kRaw, error));
  // Only the start of the message is compared, which leaves the system's own reason after it free
  // to vary.
  EXPECT_EQ(error.rfind("prelune-scene: " + blocker + "/out: cannot create the directory", 0), 0u)
      << error;
  std::filesystem::remove_all(dir);
}
