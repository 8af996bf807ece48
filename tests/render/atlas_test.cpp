// Compiled with -ffp-contract=off, like the blend itself: the reference
// formula below must round each operation on its own.
#include "render/atlas.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/state.h"
#include "render/blend.h"
#include "render/extensions.h"
#include "render/gl.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "tests/render/atlas_fixture.h"
#include "tests/support/gl_test.h"
#include "tests/support/tga_files.h"

namespace {

constexpr int kByteValues = 256;
// One slot for each combination of a start byte and an end byte, 65536 in all.
constexpr int kPairCount = kByteValues * kByteValues;
constexpr double kMorphStep = 0.01;
constexpr int kMorphSteps = 100;

std::uint8_t referenceBlend(std::uint8_t start, std::uint8_t end, double t) {
  const double startWeight = 1.0 - t;
  return static_cast<std::uint8_t>(std::trunc(start * startWeight + end * t));
}

std::vector<std::uint8_t> referenceBlend(const std::vector<std::uint8_t>& start,
                                         const std::vector<std::uint8_t>& end, double t) {
  // The start image sets the length, so the end image must have at least as many bytes.
  std::vector<std::uint8_t> out(start.size());
  for (size_t i = 0; i < start.size(); ++i) out[i] = referenceBlend(start[i], end[i], t);
  return out;
}

// The morph parameters of a whole morph, summed as the frame update sums
// them, plus values near the ends and a spread of others.
std::vector<double> blendParameters() {
  // The two nextafter values are the largest double below 1 and the smallest one above 0, where a
  // kernel that shortens t to lower precision would slip to the end itself.
  std::vector<double> values = {0.0, 1.0, 0.5, 0.25, 0.1, 1e-9, 1.0 - 1e-12,
                                std::nextafter(1.0, 0.0), std::nextafter(0.0, 1.0)};
  double t = 0.0;
  for (int k = 0; k < kMorphSteps; ++k) {
    // Added up and not computed as k * 0.01, since the two round differently and the blend is
    // compared exactly. The cap keeps the last sums from passing 1 through accumulated rounding.
    t += kMorphStep;
    values.push_back(std::min(t, 1.0));
  }
  // A fixed seed gives the same values on each run, so a failing t can be reproduced.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int k = 0; k < 40; ++k) values.push_back(uniform(random));
  return values;
}

// One run per kernel; a kernel this processor cannot run is reported as
// skipped, so a machine that never tries it shows that it did not.
class BlendKernelBytes : public testing::TestWithParam<BlendKernel> {
 protected:
  void SetUp() override {
    if (!isBlendKernelAvailable(GetParam())) {
      // Skipping in SetUp also keeps the test body from running, so an instruction the processor
      // lacks is not reached.
      GTEST_SKIP() << "this processor cannot run the " << blendKernelName(GetParam()) << " kernel";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, BlendKernelBytes, testing::ValuesIn(kAllBlendKernels),
                         [](const testing::TestParamInfo<BlendKernel>& info) {
                           // The kernel's name becomes part of the test's name, and GoogleTest
                           // accepts only letters, digits and underscores there; a new kernel
                           // needs a name that fits and is unique.
                           return std::string(blendKernelName(info.param));
                         });

TEST_P(BlendKernelBytes, MatchesTheFormulaForEveryBytePair) {
  const BlendKernel kernel = GetParam();
  std::vector<std::uint8_t> start(kPairCount);
  std::vector<std::uint8_t> end(kPairCount);
  for (int i = 0; i < kPairCount; ++i) {
    // The index encodes the pair as a * 256 + b: 770 stands for a = 3 and b = 2. The failure
    // message below decodes it with the same division and remainder.
    start[i] = static_cast<std::uint8_t>(i / kByteValues);
    end[i] = static_cast<std::uint8_t>(i % kByteValues);
  }
  std::vector<std::uint8_t> out(kPairCount);
  for (double t : blendParameters()) {
    SCOPED_TRACE(testing::Message() << "t = " << t);
    blendBytesWith(kernel, start.data(), end.data(), t, out.data(), out.size());
    const std::vector<std::uint8_t> expected = referenceBlend(start, end, t);
    // Keeps only the first wrong pair, so a broken kernel gives one readable line per t and not up
    // to 65536 of them. The value -1 means that no byte differed.
    int firstDifference = -1;
    for (int i = 0; i < kPairCount && firstDifference < 0; ++i) {
      if (out[i] != expected[i]) firstDifference = i;
    }
    ASSERT_EQ(firstDifference, -1)
        << "a = " << firstDifference / kByteValues << ", b = " << firstDifference % kByteValues;
  }
}

TEST_P(BlendKernelBytes, HandlesUnalignedStartsAndShortTails) {
  const BlendKernel kernel = GetParam();
  std::mt19937 random(11);
  // 301 is the largest offset plus the largest count used below, 17 + 284, so the longest run ends
  // exactly at the end of the sources.
  std::vector<std::uint8_t> start(301);
  std::vector<std::uint8_t> end(301);
  for (size_t i = 0; i < start.size(); ++i) {
    start[i] = static_cast<std::uint8_t>(random());
    end[i] = static_cast<std::uint8_t>(random());
  }
  const double t = 0.37;
  // Blended once for the whole array. A run that begins at some offset must match the same stretch
  // of this result, because a byte's value may not depend on its place in the block.
  const std::vector<std::uint8_t> expected = referenceBlend(start, end, t);
  for (size_t offset : {0, 1, 3, 17}) {
    for (size_t count : {0, 1, 15, 31, 33, 64, 100, 284}) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << ", count " << count);
      // One guard byte on either side of the output. Writing starts at index 1, so the destination
      // is shifted too, and with count 0 only the two guards exist and both must survive.
      std::vector<std::uint8_t> out(count + 2, 0xAB);
      blendBytesWith(kernel, start.data() + offset, end.data() + offset, t, out.data() + 1,
                     count);
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(out[i + 1], expected[i + offset]) << i;
      EXPECT_EQ(out.front(), 0xAB) << "wrote before the block";
      EXPECT_EQ(out.back(), 0xAB) << "wrote past the block";
    }
  }
}

TEST(BlendBytes, EndsGiveTheSourcesAndTruncationLowersEqualBytes) {
  const std::vector<std::uint8_t> start = {0, 3, 17, 128, 200, 255, 3};
  const std::vector<std::uint8_t> end = {255, 3, 90, 128, 10, 0, 3};
  std::vector<std::uint8_t> out(start.size());
  // At t = 0 the weights are exactly 1 and 0, and at t = 1 exactly 0 and 1, so truncation has
  // nothing to cut off and the sources come back unchanged.
  blendBytes(start.data(), end.data(), 0.0, out.data(), out.size());
  EXPECT_EQ(out, start);
  blendBytes(start.data(), end.data(), 1.0, out.data(), out.size());
  EXPECT_EQ(out, end);
  // 3 * 0.99 + 3 * 0.01 comes out just below 3 in doubles.
  blendBytes(start.data(), end.data(), 0.01, out.data(), out.size());
  // Equal bytes are not kept equal: the result is 2, not 3. A shortcut that copies bytes where
  // start and end agree would break this.
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[6], 2);
}

TEST(BlendBytes, DefaultKernelIsAvailable) {
  // The kernel chosen by default must be one this processor can run. The scalar one has to be
  // available everywhere, which leaves at least one kernel for the parameterised tests to
  // exercise.
  EXPECT_TRUE(isBlendKernelAvailable(selectBlendKernel()));
  EXPECT_TRUE(isBlendKernelAvailable(BlendKernel::kScalar));
}

TEST(AtlasFileName, SizeIndexPicksThePair) {
  struct Case {
    int sizeIndex;
    const char* start;
    const char* end;
  };
  // Only 0 and 1 select the larger pairs. Everything else shown here, including 3 and -1, falls
  // back to the 256 pair.
  static const Case cases[] = {
      {0, "venus1024.tga", "tiger1024.tga"}, {1, "venus512.tga", "tiger512.tga"},
      {2, "venus256.tga", "tiger256.tga"},   {3, "venus256.tga", "tiger256.tga"},
      {-1, "venus256.tga", "tiger256.tga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizeIndex);
    EXPECT_STREQ(startAtlasFileName(c.sizeIndex), c.start);
    EXPECT_STREQ(endAtlasFileName(c.sizeIndex), c.end);
  }
}

TEST(AtlasSize, EachSizeIndexHasItsEdgeAndTileInterior) {
  struct Case {
    int textureSize;
    int sizeIndex;
    int tileInterior;
  };
  // The interior is an eighth of the edge less two texels of margin: 1024 / 8 - 2 = 126, 512 / 8 -
  // 2 = 62 and 256 / 8 - 2 = 30.
  static const Case cases[] = {{1024, 0, 126}, {512, 1, 62}, {256, 2, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textureSize);
    // Fatal, because the result is used as an array index straight after, and kNoAtlasSize must
    // not get that far.
    ASSERT_EQ(findAtlasSizeIndex(c.textureSize), c.sizeIndex);
    EXPECT_EQ(kAtlasSizes[c.sizeIndex].textureSize, c.textureSize);
    EXPECT_EQ(kAtlasSizes[c.sizeIndex].tileInterior, c.tileInterior);
  }
  // The lookup wants an exact match: 255 and 257 are not rounded to 256, and neither smaller nor
  // larger powers of two are taken.
  for (int other : {0, 128, 255, 257, 2048, -256}) {
    EXPECT_EQ(findAtlasSizeIndex(other), kNoAtlasSize) << other;
  }
}

class UpdateAllTileCoords : public testing::Test {
 protected:
  // appState is a global shared by the whole test program. TearDown runs even after a fatal
  // failure in the body, so the copy is put back and later tests do not see the patches made here.
  void SetUp() override { saved = appState; }
  void TearDown() override { appState = saved; }
  AppState saved;
};

TEST_F(UpdateAllTileCoords, ReplacesEveryPatchsCoordinates) {
  appState.maxLevel = 2;
  appState.patchCount = 3;
  appState.patches.assign(3, Patch{});
  // Leftover values that must disappear. computeTileCoords appends, so updateAllTileCoords has to
  // empty each array first; without that these three would stay in front, and the second round
  // would double the length.
  for (Patch& patch : appState.patches) patch.texCoords = {42.0, 43.0, 44.0};

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    updateAllTileCoords(512, 62);
    for (int k = 0; k < 3; ++k) {
      DoubleArray expected;
      // Level 2 has 2^2 + 1 = 5 vertices along an edge, so each patch gets 15 pairs or 30 doubles.
      computeTileCoords(5, k, expected, 512, 62);
      EXPECT_EQ(appState.patches[k].texCoords, expected) << "patch " << k;
    }
  }
  updateAllTileCoords(256, 30);
  DoubleArray expected;
  computeTileCoords(5, 2, expected, 256, 30);
  EXPECT_EQ(appState.patches[2].texCoords, expected);
}

TEST(DescribeAtlasMismatch, NamesBothFilesAndTheirSizes) {
  const TgaImage big = makePatternImage(8, 4, 1, 0);
  const TgaImage small = makePatternImage(4, 4, 1, 0);
  TgaImage withAlpha = makePatternImage(8, 4, 1, 0);
  // Only the two fields change, while the buffer keeps its 8 * 4 * 3 = 96 bytes. The mismatch must
  // therefore be found from the layout fields, as the byte counts of both images are equal.
  withAlpha.components = 4;
  withAlpha.format = kFormatBgra;
  // Same size and layout but different pixels: the empty string means there is nothing to report.
  EXPECT_EQ(describeAtlasMismatch("a.tga", big, "b.tga", makePatternImage(8, 4, 3, 9)), "");
  EXPECT_EQ(describeAtlasMismatch("a.tga", big, "b.tga", small),
            "ostavik: \"a.tga\" is 8 x 4 BGR but \"b.tga\" is 4 x 4 BGR");
  EXPECT_EQ(describeAtlasMismatch("a.tga", big, "b.tga", withAlpha),
            "ostavik: \"a.tga\" is 8 x 4 BGR but \"b.tga\" is 8 x 4 BGRA");
}

// What one atlas file of a ReadAtlasPair case holds.
enum class AtlasFile {
  kGood,        // the pattern image of the expected size, BGR
  kGoodAlpha,   // the same with an alpha byte per pixel, BGRA
  kMissing,
  kTooShort,    // 10 bytes
  kEmpty,       // 0 x 0 BGR
  kSmall,       // 37 x 23 BGR
  kNear,        // 300 x 300 BGR
  kIndexed,     // header of an 8-bit colour-indexed image of the expected size
  kGrey,        // header of an 8-bit grey image of the expected size
  kHuge,        // header of a 16384 x 16384 run-length BGR image
};

// Image type codes as the TGA header stores them.
constexpr int kTgaIndexed = 1;
constexpr int kTgaGrey = 3;
constexpr int kTgaTrueColourRle = 10;

// Returns true once the file is in the state asked for. For kMissing that means doing nothing,
// which holds only in a folder where the name has not been written before.
bool writeAtlasFile(const std::string& path, AtlasFile kind, int edge) {
  switch (kind) {
    case AtlasFile::kGood: return writeImage(path.c_str(), makePatternImage(edge, edge, 1, 0));
    case AtlasFile::kGoodAlpha: {
      TgaImage image = makePatternImage(edge, edge, 1, 0);
      image.components = 4;
      image.format = kFormatBgra;
      // Extends the buffer from three to four bytes per pixel without spreading the old ones out:
      // the pattern fills the first three quarters and 255 the rest. That is enough for checks of
      // size and layout, but the picture is not the BGR one with alpha added.
      image.pixels.resize(static_cast<std::size_t>(edge) * edge * 4, 255);
      return writeImage(path.c_str(), image);
    }
    case AtlasFile::kMissing: return true;
    case AtlasFile::kTooShort: return writeUndecodableFile(path.c_str());
    case AtlasFile::kEmpty: return writeImage(path.c_str(), makePatternImage(0, 0, 1, 0));
    case AtlasFile::kSmall: return writeImage(path.c_str(), makePatternImage(37, 23, 1, 0));
    case AtlasFile::kNear: return writeImage(path.c_str(), makePatternImage(300, 300, 1, 0));
    case AtlasFile::kIndexed: return writeHeaderOnlyTga(path, kTgaIndexed, edge, edge, 8);
    case AtlasFile::kGrey: return writeHeaderOnlyTga(path, kTgaGrey, edge, edge, 8);
    case AtlasFile::kHuge: return writeHeaderOnlyTga(path, kTgaTrueColourRle, 16384, 16384, 24);
  }
  // Reached only by a value outside the enumerators, as each of them returns from the switch.
  return false;
}

// The findings of the pair check, in a fresh folder per case: the first
// unusable file is named with what it is, and an image of the wrong shape
// is refused from its header, before any pixel is decoded (the header-only
// files would not decode).
TEST(ReadAtlasPair, NamesTheFirstUnusableFileAndWhatItIs) {
  const std::string expected256 = ", expected a 256 x 256 true-colour image of 24 or 32 bits";
  struct Case {
    const char* name;
    AtlasFile start;
    AtlasFile end;
    int sizeIndex;
    bool inFolder;         // read from the folder by its path, not as the working directory
    std::string message;   // "" when the pair is usable; FOLDER stands for the folder's path
    int writtenEdge = 0;   // edge of the images written; 0: that of the size index
  };
  // The rows that spoil both files show that the start is looked at first, since the message names
  // it alone. The "grey end" and "300 x 300 end" rows show that a good start does not hide a bad
  // end. In the last row each file passes by itself, and only the comparison of the two refuses
  // them.
  const Case cases[] = {
      {"usable pair", AtlasFile::kGood, AtlasFile::kGood, 2, false, ""},
      {"usable pair with alpha", AtlasFile::kGoodAlpha, AtlasFile::kGoodAlpha, 2, false, ""},
      {"usable 512 pair by path", AtlasFile::kGood, AtlasFile::kGood, 1, true, ""},
      {"start missing", AtlasFile::kMissing, AtlasFile::kGood, 2, false,
       "ostavik: could not open \"venus256.tga\""},
      {"both missing names the start", AtlasFile::kMissing, AtlasFile::kMissing, 2, false,
       "ostavik: could not open \"venus256.tga\""},
      {"end missing in a folder", AtlasFile::kGood, AtlasFile::kMissing, 1, true,
       "ostavik: could not open \"FOLDER/tiger512.tga\""},
      {"start too short", AtlasFile::kTooShort, AtlasFile::kGood, 2, false,
       "ostavik: could not decode \"venus256.tga\" (tga: venus256.tga: file shorter than 28 "
       "bytes)"},
      {"0 x 0", AtlasFile::kEmpty, AtlasFile::kEmpty, 2, false,
       "ostavik: \"venus256.tga\" is a 0 x 0 true-colour image of 24 bits" + expected256},
      {"colour-indexed", AtlasFile::kIndexed, AtlasFile::kIndexed, 2, false,
       "ostavik: \"venus256.tga\" is a 256 x 256 colour-indexed image of 8 bits" + expected256},
      {"grey end", AtlasFile::kGood, AtlasFile::kGrey, 2, false,
       "ostavik: \"tiger256.tga\" is a 256 x 256 grey image of 8 bits" + expected256},
      {"37 x 23", AtlasFile::kSmall, AtlasFile::kSmall, 2, false,
       "ostavik: \"venus256.tga\" is a 37 x 23 true-colour image of 24 bits" + expected256},
      {"300 x 300 end", AtlasFile::kGood, AtlasFile::kNear, 2, false,
       "ostavik: \"tiger256.tga\" is a 300 x 300 true-colour image of 24 bits" + expected256},
      {"16384 x 16384 refused from its header", AtlasFile::kHuge, AtlasFile::kGood, 2, false,
       "ostavik: \"venus256.tga\" is a 16384 x 16384 true-colour image of 24 bits" +
           expected256},
      {"a 256 pair in the 512 place", AtlasFile::kGood, AtlasFile::kGood, 1, false,
       "ostavik: \"venus512.tga\" is a 256 x 256 true-colour image of 24 bits, expected a "
       "512 x 512 true-colour image of 24 or 32 bits",
       256},
      {"start and end in different layouts", AtlasFile::kGood, AtlasFile::kGoodAlpha, 2, false,
       "ostavik: \"venus256.tga\" is 256 x 256 BGR but \"tiger256.tga\" is 256 x 256 BGRA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so each case begins in an empty folder and the previous working
    // directory returns before the next one is made. Files from one case cannot satisfy another.
    ScopedAtlasFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const int edge = kAtlasSizes[c.sizeIndex].textureSize;
    // Differs from the expected edge only in the row that puts 256 images under the 512 names.
    const int writtenEdge = c.writtenEdge != 0 ? c.writtenEdge : edge;
    ASSERT_TRUE(writeAtlasFile(startAtlasFileName(c.sizeIndex), c.start, writtenEdge));
    ASSERT_TRUE(writeAtlasFile(endAtlasFileName(c.sizeIndex), c.end, writtenEdge));

    AtlasPair pair;
    std::string error;
    const bool usable =
        readAtlasPair(c.sizeIndex, c.inFolder ? folder.path() : std::string(), pair, error);
    std::string expected = c.message;
    const std::size_t placeholder = expected.find("FOLDER");
    // Guarded because replace throws when handed npos. The 6 is the length of the word FOLDER.
    if (placeholder != std::string::npos) expected.replace(placeholder, 6, folder.path());
    // Success and an empty message must go together, so a usable pair that still leaves text in
    // the error fails on the next line.
    EXPECT_EQ(usable, expected.empty());
    EXPECT_EQ(error, expected);
    if (usable) {
      EXPECT_EQ(pair.startMap.width, edge);
      EXPECT_EQ(pair.startMap.height, edge);
      EXPECT_EQ(pair.startMap.pixels.size(), pair.endMap.pixels.size());
      EXPECT_EQ(pair.startMap.format, pair.endMap.format);
    }
  }
}

// GL tests of the atlas texture. Each works in a fresh temporary folder.
class NormalMapAtlas : public GlTest {
 protected:
  // The base class comes first, since resolving entry points and creating a texture name need the
  // GL set-up it provides. The texture name is created only while it is still 0, so all tests
  // share one texture and may find an earlier test's image in it. The folder is a member, hence
  // already the working directory by this time.
  void SetUp() override {
    GlTest::SetUp();
    resolveEntryPoints();
    if (renderer.normalMapTexture == 0) glGenTextures(1, &renderer.normalMapTexture);
    saved = appState;
    ASSERT_FALSE(folder.path().empty());
  }
  void TearDown() override {
    // Runs after tests that have already released the maps themselves, so releasing twice in a row
    // must stay harmless.
    releaseNormalMaps();
    appState = saved;
  }

  void writePair(const TgaImage& start, const TgaImage& end,
                 int sizeIndex = kStartupAtlasSizeIndex) {
    // A fatal failure ends only this helper, and the test that called it goes on. Existing files
    // are overwritten, which the reload test uses to swap the pair.
    ASSERT_TRUE(writeImage(startAtlasFileName(sizeIndex), start));
    ASSERT_TRUE(writeImage(endAtlasFileName(sizeIndex), end));
  }

  // Level `level` of the atlas texture as BGR bytes.
  static std::vector<std::uint8_t> readLevel(int level) {
    // Leaves unit 0 active and the atlas bound, which textureParameter depends on. For the same
    // reason, a check of the state left behind by the code under test has to come before a call to
    // this function.
    ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, renderer.normalMapTexture);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    std::vector<std::uint8_t> bytes(static_cast<size_t>(width) * height * 3);
    // Rows are packed without gaps. With GL's default alignment of 4, a row of 2 pixels would take
    // 8 bytes and not 6, and the read would run past the end of the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_BGR, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
  }

  static GLint textureParameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
  }

  ScopedAtlasFolder folder;
  AppState saved;
  static constexpr int kEdge = kAtlasSizes[kStartupAtlasSizeIndex].textureSize;
  // The two patterns differ from the first byte on, 3 against 200. At t = 0.3 that byte blends to
  // 3 * 0.7 + 200 * 0.3 = 62.1, stored as 62, so neither source can pass for the blend.
  const TgaImage start = makePatternImage(kEdge, kEdge, 7, 3);
  const TgaImage end = makePatternImage(kEdge, kEdge, 13, 200);
};

TEST_F(NormalMapAtlas, LoadBuildsTheBlendAtMorphT) {
  writePair(start, end);
  appState.morphT = 0.3;
  loadNormalMaps(kStartupAtlasSizeIndex);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Read before the first readLevel, which would set the active unit and the binding itself and so
  // hide a wrong state.
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), renderer.normalMapTexture);

  EXPECT_EQ(readLevel(0), referenceBlend(start.pixels, end.pixels, 0.3));
  // Level 1 halves the edge to 128, giving 128 * 128 * 3 = 49152 bytes; a level that was never
  // built would read back as empty.
  EXPECT_EQ(readLevel(1).size(), (kEdge / 2u) * (kEdge / 2u) * 3u) << "mipmaps are built";
  EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
  EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_T), GL_CLAMP);
  // This filter samples level 0 only, so the smaller levels have no effect on what is drawn while
  // it is set.
  EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);

  ASSERT_TRUE(renderer.atlas.loaded);
  EXPECT_EQ(renderer.atlas.startMap.pixels, start.pixels);
  EXPECT_EQ(renderer.atlas.endMap.pixels, end.pixels);
  EXPECT_EQ(renderer.atlas.blendBufferSize, start.pixels.size());
}

TEST_F(NormalMapAtlas, LoadAtTheEndsGivesTheSourceImages) {
  writePair(start, end);
  for (double t : {0.0, 1.0}) {
    SCOPED_TRACE(t);
    appState.morphT = t;
    loadNormalMaps(kStartupAtlasSizeIndex);
    EXPECT_EQ(readLevel(0), t == 0.0 ? start.pixels : end.pixels);
    // The next round loads again from the same files, so this also shows that a load works after a
    // release.
    releaseNormalMaps();
  }
}

TEST_F(NormalMapAtlas, LoadBetweenFramesPastTheEndBlendsAtOne) {
  writePair(start, end);
  // One step beyond the end, 1.01. Without the cap the start image would get a weight of about
  // -0.01 and the result would no longer be the end image.
  appState.morphT = 1.0 + kMorphStep;
  loadNormalMaps(kStartupAtlasSizeIndex);
  EXPECT_EQ(readLevel(0), end.pixels);
}

TEST_F(NormalMapAtlas, MorphingFrameReplacesOnlyLevelZero) {
  writePair(start, end);
  appState.morphT = 0.3;
  loadNormalMaps(kStartupAtlasSizeIndex);
  // Taken from the blend at 0.3. It must still be there after the update to 0.8, because a frame
  // replaces level 0 without rebuilding the mipmaps.
  const std::vector<std::uint8_t> levelOne = readLevel(1);

  appState.morphing = 1;
  updateNormalMapTexture(0.8);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(readLevel(0), referenceBlend(start.pixels, end.pixels, 0.8));
  EXPECT_EQ(readLevel(1), levelOne);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
}

TEST_F(NormalMapAtlas, StoppedMorphReuploadsTheBlendOfItsT) {
  writePair(start, end);
  appState.morphT = 0.3;
  loadNormalMaps(kStartupAtlasSizeIndex);
  appState.morphing = 1;
  updateNormalMapTexture(0.6);
  const std::vector<std::uint8_t> lastBlend = referenceBlend(start.pixels, end.pixels, 0.6);

  // Spoil level 0, so only a fresh upload can bring the blend back.
  const std::vector<std::uint8_t> zeros(start.pixels.size(), 0);
  // Writes to whichever texture is bound, so it depends on the update above having left the atlas
  // bound. The assertion after it confirms that the zeros arrived.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, start.width, start.height, GL_BGR, GL_UNSIGNED_BYTE,
                  zeros.data());
  ASSERT_EQ(readLevel(0), zeros);

  appState.morphing = 0;
  // The same t as before, with the morph stopped. An update that skips the upload because t has
  // not changed would leave the zeros in place.
  updateNormalMapTexture(0.6);
  EXPECT_EQ(readLevel(0), lastBlend);
}

// The atlas follows the t it is drawn with, whether the morph runs or not:
// after a stop, normal mapping switched back on, or a t set from outside.
TEST_F(NormalMapAtlas, EveryUpdateUploadsTheBlendOfItsT) {
  writePair(start, end);
  appState.morphT = 0.0;
  loadNormalMaps(kStartupAtlasSizeIndex);
  struct Step {
    int morphing;
    double t;
    double expected;
  };
  // The steps run on a single load, so each begins with whatever the one before left. They cover
  // small steps forward, jumps in both directions, a t of 1.01 capped to 1, and the same t under
  // both values of the morphing flag.
  static const Step kSteps[] = {{0, 0.0, 0.0}, {1, 0.01, 0.01}, {1, 0.02, 0.02},
                                {0, 1.0, 1.0}, {0, 0.45, 0.45}, {1, 1.01, 1.0},
                                {0, 1.0, 1.0}, {0, 0.0, 0.0}};
  for (const Step& step : kSteps) {
    SCOPED_TRACE(::testing::Message() << "morphing " << step.morphing << " t " << step.t);
    appState.morphing = step.morphing;
    updateNormalMapTexture(step.t);
    EXPECT_EQ(readLevel(0), referenceBlend(start.pixels, end.pixels, step.expected));
  }
}

// startNextBlend makes a blend ahead on the worker; an update takes it only
// for exactly its t and otherwise blends for its own t, now or later.
TEST_F(NormalMapAtlas, BlendMadeAheadIsUsedOnlyForItsT) {
  writePair(start, end);
  struct Case {
    const char* name;
    double ahead;        // t given to startNextBlend
    double drawn;        // t given to updateNormalMapTexture
    bool takesAhead;     // the worker's blend is used
  };
  // In "past the end" the values 1.01 and 1.0 count as the same t, since both are capped to 1. In
  // "same as loaded" the blend for 0.3 is already there, so nothing is handed to the worker.
  static const Case kCases[] = {
      {"next frame", 0.31, 0.31, true},
      {"jump back", 0.31, 0.0, false},
      {"jump ahead", 0.31, 0.9, false},
      {"past the end", 1.01, 1.0, true},
      {"same as loaded", 0.3, 0.3, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    appState.morphT = 0.3;
    loadNormalMaps(kStartupAtlasSizeIndex);
    startNextBlend(c.ahead);
    updateNormalMapTexture(c.drawn);
    EXPECT_EQ(readLevel(0), referenceBlend(start.pixels, end.pixels, c.drawn));
    // Still set means a blend is waiting unused: after "jump back" the one for 0.31 is kept while
    // 0.0 is drawn. It is clear when the blend was taken, and also when none was started because
    // 0.3 is the loaded t.
    EXPECT_EQ(renderer.atlas.nextPosted, !c.takesAhead && c.ahead != 0.3);
    // The blend made ahead still serves its own t later.
    updateNormalMapTexture(c.ahead);
    EXPECT_EQ(readLevel(0), referenceBlend(start.pixels, end.pixels, std::min(c.ahead, 1.0)));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Forgets any blend still waiting, so the next case starts from a fresh load at 0.3.
    releaseNormalMaps();
  }
}

// A size change releases the images while the worker may be blending them:
// the next frame shows the new pair's blend, never the one made ahead.
TEST_F(NormalMapAtlas, ReloadDropsTheBlendMadeAhead) {
  writePair(start, end);
  appState.morphT = 0.3;
  loadNormalMaps(kStartupAtlasSizeIndex);
  startNextBlend(0.31);
  releaseNormalMaps();
  // Release must have finished with the worker by the time it returns, because the images the
  // worker reads are freed along with it.
  EXPECT_EQ(renderer.atlas.worker, nullptr);

  const TgaImage otherStart = makePatternImage(kEdge, kEdge, 29, 11);
  const TgaImage otherEnd = makePatternImage(kEdge, kEdge, 3, 77);
  writePair(otherStart, otherEnd);
  loadNormalMaps(kStartupAtlasSizeIndex);
  // Deliberately the t that was blended ahead from the old pair. A leftover recognised by its t
  // alone would match here and show the old images.
  updateNormalMapTexture(0.31);
  EXPECT_EQ(readLevel(0), referenceBlend(otherStart.pixels, otherEnd.pixels, 0.31));
}

TEST_F(NormalMapAtlas, ReleaseEmptiesTheRecordAndLaterFramesUploadNothing) {
  writePair(start, end);
  loadNormalMaps(kStartupAtlasSizeIndex);
  releaseNormalMaps();
  EXPECT_FALSE(renderer.atlas.loaded);
  EXPECT_TRUE(renderer.atlas.startMap.pixels.empty());
  EXPECT_TRUE(renderer.atlas.endMap.pixels.empty());
  // The processor-side copies and the blend buffer are gone, but the texture object stays and
  // keeps its last image, which the read below relies on.
  EXPECT_EQ(renderer.atlas.blendBuffer, nullptr);
  EXPECT_EQ(renderer.atlas.blendBufferSize, 0u);

  const std::vector<std::uint8_t> before = readLevel(0);
  appState.morphing = 1;
  // Morphing is on and t is new, so only the cleared loaded state can hold the upload back. The
  // texture must keep its bytes and GL must report no error.
  updateNormalMapTexture(0.5);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(readLevel(0), before);
}

// Each death test runs in a re-executed child that repeats the set-up.
class NormalMapAtlasDeathTest : public NormalMapAtlas {
 protected:
  void SetUp() override {
    // Set before the rest of the set-up. In this style the child starts the test program anew and
    // does not carry on from a fork, which would copy only the calling thread. The child therefore
    // has its own GL state and its own folder, and writes its files again on the way to the death
    // statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NormalMapAtlas::SetUp();
  }
};

TEST_F(NormalMapAtlasDeathTest, UnusablePairEndsTheProgramWithItsLineOnStandardOutput) {
  struct Case {
    const char* name;
    bool startFile;  // write a valid start image
    bool endFile;    // write a valid end image
    bool endUndecodable;
    const char* message;
  };
  // The patterns are anchored at both ends, so the line must be the entire output. The decoder's
  // own reason is left open, except that it may not contain a line break.
  static const Case cases[] = {
      {"both missing", false, false, false, "^ostavik: could not open \"venus256\\.tga\"\n$"},
      {"end missing", true, false, false, "^ostavik: could not open \"tiger256\\.tga\"\n$"},
      {"end undecodable", true, false, true,
       "^ostavik: could not decode \"tiger256\\.tga\" \\(tga: tiger256\\.tga: [^\n]*\\)\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case wrote. The result is ignored, since the file may not exist.
    std::remove("venus256.tga");
    std::remove("tiger256.tga");
    bool written = true;
    if (c.startFile) written = written && writeImage("venus256.tga", start);
    if (c.endFile) written = written && writeImage("tiger256.tga", end);
    // Comes after the valid end image on purpose: it opens the same name for writing and so
    // replaces that image with the short file.
    if (c.endUndecodable) written = written && writeUndecodableFile("tiger256.tga");
    ASSERT_TRUE(written);
    // The load has to end the process itself with status 1. Returning from the block counts as a
    // failure, as does any other exit code.
    EXPECT_EXIT(
        {
          captureOnlyStandardOutput();
          loadNormalMaps(kStartupAtlasSizeIndex);
        },
        testing::ExitedWithCode(1), c.message);
  }
}

// Virtual memory in use by this process, from /proc/self/status.
rlim_t currentVirtualBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  // Goes through the file word by word, values included, until the wanted key turns up; the number
  // after it is in units of 1024 bytes. The result is 0 when the file cannot be read or has no
  // such entry.
  while (status >> key) {
    if (key == "VmSize:") {
      rlim_t kibibytes = 0;
      status >> kibibytes;
      return kibibytes * 1024;
    }
  }
  return 0;
}

// Two images of 1024 x 1024 BGR (3 MiB each) fit under a limit of 8 MiB
// more than is in use; the 3 MiB blend buffer after them does not.
void loadUnderTightMemoryLimit() {
  constexpr rlim_t kMiB = 1024 * 1024;
  // The images take 2 * 3 = 6 MiB, leaving about 2 MiB where the blend needs 3. Less than 6 would
  // make the load fail earlier, in the images, and 9 or more would let the blend through. Changing
  // the largest atlas size means working this out again.
  constexpr rlim_t kHeadroom = 8 * kMiB;
  // Setting the threshold explicitly also stops glibc from raising it as large blocks are freed,
  // so a freed 3 MiB block goes back to the system and no longer counts toward the limit.
  constexpr int kMapThreshold = 128 * 1024;
  captureOnlyStandardError();
  // Large blocks from fresh mappings and no free heap kept, so that what is
  // in use is what the limit counts.
  mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  malloc_trim(0);
  rlimit bounds;
  // Measured after the trim, so heap that was only being held back does not inflate the figure.
  // The limit applies to address space for the rest of the process, so this function belongs in a
  // death-test child.
  bounds.rlim_cur = currentVirtualBytes() + kHeadroom;
  bounds.rlim_max = bounds.rlim_cur;
  // Without the limit the case cannot be tried. Returning here makes the death test fail, as the
  // statement ended without exiting, so a refused limit does not pass unnoticed.
  if (setrlimit(RLIMIT_AS, &bounds) != 0) return;
  loadNormalMaps(kLargestAtlasSizeIndex);
}

TEST_F(NormalMapAtlasDeathTest, ExhaustedMemoryForTheBlendEndsTheProgramWithOneLine) {
  constexpr int kLargeEdge = kAtlasSizes[kLargestAtlasSizeIndex].textureSize;
  // Written before the limit exists, since the pattern images need memory of their own. The child
  // repeats this step in its own folder and only then enters the limited load.
  writePair(makePatternImage(kLargeEdge, kLargeEdge, 1, 0),
            makePatternImage(kLargeEdge, kLargeEdge, 3, 5), kLargestAtlasSizeIndex);
  EXPECT_EXIT(loadUnderTightMemoryLimit(), testing::ExitedWithCode(1),
              "^zelbrin: malloc failed in loadNormalMaps\n$");
}

}  // namespace
