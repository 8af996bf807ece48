/*
 * Brings the GL context and the combiner fallback in the shared `ext` table to a known state, then
 * gives tests one-texel textures, a quad to draw and a pixel to read. SetUp comes first, because
 * it creates the texture names that setTexels fills. A test then chooses its enables or combiner
 * state and calls drawQuad before readCenter. drawQuad accepts a null pre-draw hook, but TearDown
 * calls the hook unchecked, so a test that clears it must put it back.
 */
#include "tests/render/combiner_fixture.h"

#include <cmath>

#include "render/combiner_fallback.h"
#include "render/extensions.h"

namespace {

constexpr int kCubeFaceCount = 6;
constexpr int kFixedFunctionUnitsReset = 4;
constexpr float kByteScale = 255.0f;
// All four are disabled on a unit because fixed-function texturing uses the highest-ranking
// enabled target: a cube map left on would hide the 2D texture.
const GLenum kTextureTargets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D,
                                  GL_TEXTURE_CUBE_MAP};

// Acts on the texture bound to `target` on the active unit. The default minifying filter needs
// mipmaps, and with level 0 alone the texture would be incomplete.
void setNearestFiltering(GLenum target) {
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void setSecondaryColor(const Color4& color) {
  const auto secondary =
      reinterpret_cast<PFNGLSECONDARYCOLOR3FPROC>(lookupProcAddress("glSecondaryColor3f"));
  ASSERT_NE(secondary, nullptr);
  secondary(color.r, color.g, color.b);
}

}  // namespace

// From the reference table of the two programmes (rows 1 to 8).
const LightingVector kLightingVectors[kLightingVectorCount] = {
    {"facing light", {{128, 128, 255, 255}, {128, 128, 255}}, {1, 1, 1, 1}, {255, 255}, {255, 255}},
    {"half gloss", {{128, 128, 255, 128}, {128, 128, 255}}, {0, 0, 0, 0}, {128, 255}, {64, 255}},
    {"low light", {{191, 128, 231, 255}, {255, 128, 132}}, {1, 0, 0, 1}, {38, 72}, {71, 9}},
    {"low light, gloss", {{191, 128, 231, 180}, {255, 128, 140}}, {.2f, .4f, .6f, .8f}, {82, 200},
     {42, 25}},
    {"just below horizon", {{191, 128, 231, 255}, {255, 128, 127}}, {1, 1, 1, 1}, {0, 0}, {0, 0}},
    {"just above horizon", {{191, 128, 231, 255}, {255, 128, 128}}, {1, 1, 1, 1}, {4, 8}, {64, 1}},
    {"facing away", {{64, 128, 231, 255}, {255, 128, 160}}, {1, 1, 1, 1}, {0, 255}, {0, 65}},
    {"unnormalised", {{255, 255, 255, 255}, {255, 255, 255}}, {.5f, .5f, .5f, 1}, {255, 255},
     {255, 255}},
};

// Clamps first, then rounds halves upwards: 0.5 gives 127.5 and so 128, while 1.7 gives 255.
int toByte(float value) {
  const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  return static_cast<int>(std::lround(clamped * kByteScale));
}

void CombinerFixture::SetUp() {
  GlTest::SetUp();
  ext.glActiveTextureARB = &glActiveTexture;
  ext.glClientActiveTextureARB = &glClientActiveTexture;
  installCombinerFallback(ext);
  takeCombinerError();

  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  // drawQuad sets a secondary colour on every call, which colour sum would add to fixed-function
  // results.
  glDisable(GL_COLOR_SUM);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // With identity matrices a quad at z has window depth (z + 1) / 2. At z = 0 that is 0.5 and
  // passes GL_LESS, but at z = 1 it is 1.0, equal to the cleared depth, and nothing is drawn.
  glClearDepth(1.0);
  for (int unit = 0; unit < kFixedFunctionUnitsReset; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    for (GLenum target : kTextureTargets) glDisable(target);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  glActiveTexture(GL_TEXTURE0);
  if (texture2d == 0) glGenTextures(1, &texture2d);
  if (textureCube == 0) glGenTextures(1, &textureCube);
}

void CombinerFixture::TearDown() {
  ext.disableRegisterCombiners();
  // Disabling alone changes the combiner state; the hook then makes it current in GL, as before a
  // drawing.
  ext.prepareCombinersForDraw();
  glDeleteTextures(1, &texture2d);
  glDeleteTextures(1, &textureCube);
  texture2d = 0;
  textureCube = 0;
  glActiveTexture(GL_TEXTURE0);
}

void CombinerFixture::setTexels(const Texels& texels) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_CUBE_MAP, textureCube);
  for (int face = 0; face < kCubeFaceCount; ++face) {
    // The face targets are consecutive enum values. All six must be filled, or the cube map is
    // incomplete.
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGB8, 1, 1, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, texels.cube);
  }
  setNearestFiltering(GL_TEXTURE_CUBE_MAP);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture2d);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.unit0);
  setNearestFiltering(GL_TEXTURE_2D);
}

void CombinerFixture::setUnitsEnabled(bool unit0, bool unit1) {
  glActiveTexture(GL_TEXTURE1);
  if (unit1) {
    glEnable(GL_TEXTURE_CUBE_MAP);
  } else {
    glDisable(GL_TEXTURE_CUBE_MAP);
  }
  glActiveTexture(GL_TEXTURE0);
  if (unit0) {
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}

void CombinerFixture::drawQuad(const Color4& primary, const Color4& secondary, float z) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Has to run before glBegin, since programs cannot be switched between glBegin and glEnd.
  if (ext.prepareCombinersForDraw != nullptr) ext.prepareCombinersForDraw();
  glColor4f(primary.r, primary.g, primary.b, primary.a);
  setSecondaryColor(secondary);
  glMultiTexCoord2f(GL_TEXTURE0, 0.5f, 0.5f);
  // Set once, the coordinates hold for all four vertices. The cube-map direction must not be zero;
  // this one selects the positive Z face.
  glMultiTexCoord3f(GL_TEXTURE1, 0.0f, 0.0f, 1.0f);
  glBegin(GL_QUADS);
  glVertex3f(-1.0f, -1.0f, z);
  glVertex3f(1.0f, -1.0f, z);
  glVertex3f(1.0f, 1.0f, z);
  glVertex3f(-1.0f, 1.0f, z);
  glEnd();
}

void CombinerFixture::readCenter(std::uint8_t rgba[4]) { readPixel(kCenter, kCenter, rgba); }
