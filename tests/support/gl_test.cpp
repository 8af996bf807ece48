/*
 * Keeps one offscreen GL context in a variable shared by the whole process: the first suite to
 * start creates it, and later suites find it set and return.
 */
#include "tests/support/gl_test.h"

#include <string>

#include "render/gl.h"
#include "render/offscreen.h"

namespace {
OffscreenContext sharedContext;
}

void GlTest::SetUpTestSuite() {
  if (sharedContext.context != nullptr) return;
  std::string error;
  if (!makeOffscreenContext(kWidth, kHeight, sharedContext, error)) {
    FAIL() << error;
  }
}

void GlTest::SetUp() {
  ASSERT_NE(sharedContext.context, nullptr) << "no GL context";
  // Each glGetError call clears one recorded error, so the loop stops errors of an earlier test
  // from showing up in this one.
  while (glGetError() != GL_NO_ERROR) {
  }
}

std::vector<std::uint8_t> GlTest::readPixels() {
  std::vector<std::uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

void GlTest::readPixel(int x, int y, std::uint8_t rgba[4]) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
