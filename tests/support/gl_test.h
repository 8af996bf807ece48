#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Base fixture of tests that need OpenGL: one offscreen context (Mesa,
// EGL surfaceless pbuffer) per test process, current for every test.
class GlTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 640;
  static void SetUpTestSuite();
  void SetUp() override;

  // Reads the whole colour buffer as RGBA bytes, bottom row first.
  static std::vector<std::uint8_t> readPixels();
  // Reads one pixel's RGBA bytes.
  static void readPixel(int x, int y, std::uint8_t rgba[4]);
};
