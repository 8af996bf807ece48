/*
 * Turns an in-memory RGB picture into a PNG file through libpng. writePng owns the file: it opens
 * it, hands it to writeRows for encoding, closes it, and removes it again when either step failed.
 * writeRows owns the libpng structs and frees them on success and failure alike.
 */
#include "tools/render/png_writer.h"

#include <png.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kBitDepth = 8;

// Runs libpng's write sequence. libpng reports failures by longjmp, so this
// function holds no object with a destructor; it returns false when libpng
// gave up.
bool writeRows(std::FILE* file, const Picture& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng jumps back here when a later call fails, and setjmp then returns nonzero. png and info
  // are set before this point and not reassigned until destroyed, so they still hold after the
  // jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), kBitDepth, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * kPictureChannels;
  for (int row = 0; row < picture.height; ++row) {
    png_write_row(png, picture.pixels.data() + row * rowBytes);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writePng(const std::string& path, const Picture& picture, std::string& error) {
  assert(picture.pixels.size() ==
             static_cast<std::size_t>(picture.width) * picture.height * kPictureChannels &&
         "picture pixels must hold width * height * 3 bytes");
  // Refused before fopen, so an empty picture neither creates a file nor truncates an existing
  // one.
  if (picture.width <= 0 || picture.height <= 0) {
    error = path + ": cannot write an empty picture";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": cannot open for writing: " + std::strerror(errno);
    return false;
  }
  bool written = writeRows(file, picture);
  // fclose flushes buffered bytes, so a full disk may show only here. It runs even when writeRows
  // failed, which closes the file before it is removed.
  bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(path.c_str());
    error = path + ": writing the PNG failed";
    return false;
  }
  return true;
}
