/*
 * Builds solid grey pictures, whose three channel bytes are all equal.
 */
#include "tools/render/picture.h"

#include <cassert>
#include <cstddef>

Picture makePicture(int width, int height, std::uint8_t grey) {
  assert(width >= 0 && height >= 0 && "picture sizes are never negative");
  Picture picture;
  picture.width = width;
  picture.height = height;
  // Widening width first keeps the product out of int.
  picture.pixels.assign(static_cast<std::size_t>(width) * height * kPictureChannels, grey);
  return picture;
}
