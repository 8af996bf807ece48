#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// GL pixel-format values, kept here so the reader needs no GL header.
constexpr unsigned kFormatColorIndex = 0x1900; // GL_COLOR_INDEX
constexpr unsigned kFormatLuminance = 0x1909;  // GL_LUMINANCE
constexpr unsigned kFormatRgb = 0x1907;        // GL_RGB
constexpr unsigned kFormatBgr = 0x80E0;        // GL_BGR_EXT
constexpr unsigned kFormatBgra = 0x80E1;       // GL_BGRA_EXT

// A decoded image: rows from the bottom of the picture to the top, pixels
// left to right, the bytes of a pixel in file order.
struct TgaImage {
  int width = 0;
  int height = 0;
  int components = 0;          // bytes per pixel in pixels: 1, 3 or 4
  unsigned format = 0;         // one of the kFormat* values
  int cmapEntries = 0;         // first entry index + map length; 0 without a map
  unsigned cmapFormat = 0;     // channel order of cmap entries
  std::vector<std::uint8_t> cmap;   // three bytes per entry
  std::vector<std::uint8_t> pixels; // width * height * components bytes
};
