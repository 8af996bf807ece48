/*
 * Checks the normalization cube map from its arithmetic up to the texture in GL. The plain tests
 * need no context: they compare face vectors and byte encoding with known numbers, and send each
 * vector back through an independent face lookup. The `NormalizationCubeMap` tests build the map
 * into a texture bound on unit 1 and read it back with `readFace`, comparing bytes, format and
 * parameters. A last test runs the builder with a size whose allocation must fail.
 */
#include "render/cubemap.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/extensions.h"
#include "render/gl.h"
#include "render/renderer.h"
#include "tests/support/gl_test.h"
#include "tests/support/sanitizer_note.h"

namespace {

// Where GL_EXT_texture_cube_map's face selection sends direction `v`:
// the face of the major axis, and the texel column and row of size x size.
struct CubeLookup {
  int face;
  int column;
  int row;
};

// Inverse of `cubeFaceVector`, written separately so that the two check each other. For (0.589568,
// 0.571144, 0.571144) at size 32, x is the major axis, sc / ma = -0.96875, s = 0.015625 and s *
// size = 0.5, which floors to column 0. `v` must not be the zero vector, since `ma` divides.
CubeLookup lookUp(const float v[3], int size) {
  const double rx = v[0];
  const double ry = v[1];
  const double rz = v[2];
  int face = 0;
  double sc = 0.0;
  double tc = 0.0;
  double ma = 0.0;
  // On equal magnitudes x wins over y and y over z. Texel centres lie strictly inside their face,
  // so the round-trip test does not depend on this order.
  if (std::fabs(rx) >= std::fabs(ry) && std::fabs(rx) >= std::fabs(rz)) {
    face = rx > 0 ? 0 : 1;
    sc = rx > 0 ? -rz : rz;
    tc = -ry;
    ma = std::fabs(rx);
  } else if (std::fabs(ry) >= std::fabs(rz)) {
    face = ry > 0 ? 2 : 3;
    sc = rx;
    tc = ry > 0 ? rz : -rz;
    ma = std::fabs(ry);
  } else {
    face = rz > 0 ? 4 : 5;
    sc = rz > 0 ? rx : -rx;
    tc = -ry;
    ma = std::fabs(rz);
  }
  const double s = (sc / ma + 1.0) / 2.0;
  const double t = (tc / ma + 1.0) / 2.0;
  // A direction exactly on a face edge can give s = 1 and so a column equal to `size`, one past
  // the last; texel centres stay half a texel away from that.
  return {face, static_cast<int>(std::floor(s * size)), static_cast<int>(std::floor(t * size))};
}

// The centre of the first of 32 texels is 1/32 in from the edge, so the direction is (1, 0.96875,
// 0.96875) before it is divided by its length, about 1.69616.
TEST(CubeFaceVector, FirstTexelOfPositiveX) {
  float v[3];
  cubeFaceVector(0, kCubeMapSize, 0, 0, v);
  EXPECT_NEAR(v[0], 0.589568, 1e-6);
  EXPECT_NEAR(v[1], 0.571144, 1e-6);
  EXPECT_NEAR(v[2], 0.571144, 1e-6);
}

TEST(CubeFaceVector, EveryTexelIsAUnitVectorThatLooksUpItself) {
  // Odd sizes have a texel centred on the face axis, where both minor components are zero; even
  // sizes have none. Size 1 is that centre texel alone.
  for (int size : {1, 2, 5, 8}) {
    for (int face = 0; face < kCubeFaceCount; ++face) {
      for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
          SCOPED_TRACE(testing::Message() << "size " << size << " face " << face << " texel ("
                                          << i << ", " << j << ")");
          float v[3];
          cubeFaceVector(face, size, i, j, v);
          EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-6);
          const CubeLookup found = lookUp(v, size);
          EXPECT_EQ(found.face, face);
          EXPECT_EQ(found.column, i);
          EXPECT_EQ(found.row, j);
        }
      }
    }
  }
}

// The values follow 128 + 127 * c with the fraction dropped, so components from -1 to 1 use bytes
// 1 to 255 and 0 is not produced.
TEST(EncodeUnitComponent, MapsMinusOneZeroAndOne) {
  EXPECT_EQ(encodeUnitComponent(-1.0f), 1);
  EXPECT_EQ(encodeUnitComponent(0.0f), 128);
  EXPECT_EQ(encodeUnitComponent(1.0f), 255);
  EXPECT_EQ(encodeUnitComponent(0.5f), 191);  // 191.5 truncated
  EXPECT_EQ(encodeUnitComponent(-0.5f), 64);  // 64.5 truncated
}

// Holds a fresh texture bound as the cube map of unit 1. The builder is given just a size, so it
// works on that binding, and the readback and queries depend on unit 1 staying active. Entry
// points must be resolved before the first call through `ext`.
class NormalizationCubeMap : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    resolveEntryPoints();
    glGenTextures(1, &texture);
    ext.glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
  }
  void TearDown() override {
    glDeleteTextures(1, &texture);
    ext.glActiveTextureARB(GL_TEXTURE0_ARB);
  }

  // Face `face` of the bound cube map, RGB bytes of size x size texels.
  static std::vector<std::uint8_t> readFace(int face, int size) {
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size) * size * 3);
    // With the default alignment of 4, the 15-byte rows of a size 5 face would be padded to 16,
    // overrunning the buffer and shifting the texels.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGB, GL_UNSIGNED_BYTE,
                  bytes.data());
    return bytes;
  }

  GLuint texture = 0;
};

TEST_F(NormalizationCubeMap, ReadBackTexelsHoldTheirDirections) {
  struct Case {
    const char* name;
    int face;
    int i;
    int j;
    std::uint8_t rgb[3];
  };
  // Expected bytes come from the face vector: for +X (0, 0), 128 + 127 * 0.589568 = 202.87 gives
  // 202 and 128 + 127 * 0.571144 = 200.5 gives 200.
  static const Case cases[] = {
      {"+X (0, 0)", 0, 0, 0, {202, 200, 200}},   {"+X (31, 31)", 0, 31, 31, {202, 55, 55}},
      {"-X (15, 15)", 1, 15, 15, {1, 131, 124}}, {"+Z (16, 16)", 4, 16, 16, {131, 124, 254}},
      {"-Z (0, 0)", 5, 0, 0, {200, 200, 53}},
  };
  makeNormalizedVectorCubeMap(kCubeMapSize);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  std::vector<std::vector<std::uint8_t>> faces;
  for (int face = 0; face < kCubeFaceCount; ++face) faces.push_back(readFace(face, kCubeMapSize));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows are tightly packed with three bytes to a texel: (31, 31) starts at (31 * 32 + 31) * 3 =
    // 3069.
    const size_t at = (static_cast<size_t>(c.j) * kCubeMapSize + c.i) * 3;
    EXPECT_EQ(faces[c.face][at], c.rgb[0]);
    EXPECT_EQ(faces[c.face][at + 1], c.rgb[1]);
    EXPECT_EQ(faces[c.face][at + 2], c.rgb[2]);
  }
  for (int face = 0; face < kCubeFaceCount; ++face) {
    SCOPED_TRACE(face);
    for (std::uint8_t byte : faces[face]) {
      // The encoding starts at 1, so a 0 would point to a texel that was not written from it.
      ASSERT_NE(byte, 0);
      // 255 needs a component of exactly 1, and at this even size no texel centre lies on an axis:
      // the largest component encodes to 254.
      ASSERT_NE(byte, 255);
    }
  }
}

TEST_F(NormalizationCubeMap, FormatAndParameters) {
  makeNormalizedVectorCubeMap(kCubeMapSize);
  for (int face = 0; face < kCubeFaceCount; ++face) {
    SCOPED_TRACE(face);
    GLint width = 0;
    GLint height = 0;
    GLint internalFormat = 0;
    // Size and format belong to a single face and are queried by face target; wrapping and
    // filtering below belong to the cube map as a whole.
    const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    EXPECT_EQ(width, kCubeMapSize);
    EXPECT_EQ(height, kCubeMapSize);
    EXPECT_EQ(internalFormat, GL_RGB8);
  }
  struct Parameter {
    GLenum name;
    GLint value;
  };
  static const Parameter parameters[] = {
      {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
      {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
      {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
      {GL_TEXTURE_MIN_FILTER, GL_LINEAR},
  };
  for (const Parameter& p : parameters) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, p.name, &value);
    EXPECT_EQ(value, p.value) << std::hex << p.name;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(NormalizationCubeMap, OddSizeUploadsEveryTexelInPlace) {
  constexpr int kOddSize = 5;
  // Under this alignment GL expects 16 bytes for each 15-byte row. A builder that uploads packed
  // rows without setting its own alignment would have each row land one byte further off, which
  // the comparison shows.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  makeNormalizedVectorCubeMap(kOddSize);
  for (int face = 0; face < kCubeFaceCount; ++face) {
    const std::vector<std::uint8_t> bytes = readFace(face, kOddSize);
    for (int j = 0; j < kOddSize; ++j) {
      for (int i = 0; i < kOddSize; ++i) {
        SCOPED_TRACE(testing::Message() << "face " << face << " texel (" << i << ", " << j << ")");
        float v[3];
        cubeFaceVector(face, kOddSize, i, j, v);
        const size_t at = (static_cast<size_t>(j) * kOddSize + i) * 3;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(bytes[at + k], encodeUnitComponent(v[k]));
      }
    }
  }
}

// Uses no GL fixture, so the child process must reach the failed allocation and exit before it
// needs a context.
TEST(NormalizationCubeMapDeathTest, FailedAllocationEndsTheProgramWithOneLine) {
  // The threadsafe style starts the test binary afresh for the child instead of continuing from a
  // fork, so threads left by earlier tests do not matter.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The byte count still fits a 64-bit size, so it does not wrap round to a small request that
  // could succeed.
  constexpr int kImpossibleSize = 1 << 30;  // 3 * 2^60 bytes per face block
  // The anchors make the pattern cover all of stderr: the allocation note, then the program's one
  // line and nothing after it.
  EXPECT_EXIT(makeNormalizedVectorCubeMap(kImpossibleSize), testing::ExitedWithCode(1),
              std::string("^") + kRefusedAllocationNote +
                  "zelbrin: malloc failed in makeNormalizedVectorCubeMap\n$");
}

}  // namespace
