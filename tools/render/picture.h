#pragma once

#include <cstdint>
#include <vector>

// An 8-bit RGB picture, rows from the top of the picture down, pixels left
// to right, three bytes (red, green, blue) per pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels; // width * height * 3 bytes
};

constexpr int kPictureChannels = 3;

// A width by height picture filled with one grey value.
Picture makePicture(int width, int height, std::uint8_t grey);
