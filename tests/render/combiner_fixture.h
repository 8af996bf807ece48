#pragma once

#include <cstdint>

#include "render/gl.h"
#include "tests/support/gl_test.h"

// Shared set-up of the combiner tests: a 1x1 2D texture on unit 0 and a
// cube map of 1x1 faces (all six alike) on unit 1, both GL_NEAREST, so
// every pixel of a full-window quad reads exactly the chosen texels; the
// fallback installed into `ext` with glActiveTexture for the multitexture
// entries; identity matrices and every state the tests change reset.

struct Texels {
  std::uint8_t unit0[4]; // RGBA of the 2D texel
  std::uint8_t cube[3];  // RGB of the cube-map texel
};

struct Color4 {
  float r, g, b, a;
};

// One row of the reference table of the two programmes: inputs and the
// expected RGBA8 readback (grey, so rgb once) of each programme.
struct LightingVector {
  const char* name;
  Texels texels;
  Color4 primary;
  int pass[2];  // programme 2: rgb, alpha
  int start[2]; // programme 1: rgb, alpha
};

constexpr int kLightingVectorCount = 8;
extern const LightingVector kLightingVectors[kLightingVectorCount];

class CombinerFixture : public GlTest {
 protected:
  static constexpr int kCenter = kWidth / 2;
  void SetUp() override;
  void TearDown() override;

  // Uploads the two texels and leaves unit 0 active.
  void setTexels(const Texels& texels);
  // Fixed-function texture enables of units 0 (2D) and 1 (cube map).
  void setUnitsEnabled(bool unit0, bool unit1);
  // Clears colour and depth, then draws a full-window quad at depth `z`
  // with the given primary and secondary colours, calling
  // ext.prepareCombinersForDraw first as the patch drawing does.
  void drawQuad(const Color4& primary, const Color4& secondary, float z);
  // The centre pixel of the last drawing.
  void readCenter(std::uint8_t rgba[4]);

  GLuint texture2d = 0;
  GLuint textureCube = 0;
};

// Byte of a colour component in [0, 1] as glReadPixels gives it.
int toByte(float value);
