/*
 * Decodes a PNG into a Picture in two steps: the header gives the size for the pixel buffer, then
 * libpng fills that buffer.
 */
#include "tests/tools/render/png_reader.h"

#include <png.h>

#include <cstring>

bool readPngAsRgb(const std::string& path, Picture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture = makePicture(static_cast<int>(image.width), static_cast<int>(image.height), 0);
  // A row stride of 0 means tightly packed rows.
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}
