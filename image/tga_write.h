#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/tga.h"

// How the pixel data of a written file is stored.
enum class TgaEncoding {
  kRaw,       // types 2 and 3
  kRunLength, // types 10 and 11; packets never cross a row end
};

// Builds the complete file for `image` into `bytes` (replacing its
// contents): 18-byte header, no ID field, no colour map, the pixel block
// bottom row first exactly as stored in image.pixels, then a 26-byte
// TGA 2.0 footer (so every file passes readTga's 28-byte test). Accepts
// kFormatBgr with 3 components, kFormatBgra with 4 (8 alpha bits) and
// kFormatLuminance with 1, width and height 0..65535 and a pixel block of
// exactly width * height * components bytes; anything else gives false and
// one line "tga: NAME: what was wrong" in `error`.
bool encodeTga(const TgaImage& image, const char* name, TgaEncoding encoding,
               std::vector<std::uint8_t>& bytes, std::string& error);

// Writes the file of encodeTga to `file` at its current position; `name`
// is used in messages only. The caller closes the stream.
bool writeTga(FILE* file, const char* name, const TgaImage& image, TgaEncoding encoding,
              std::string& error);

// Creates or replaces the file at `path` and writes the image into it.
bool writeTga(const char* path, const TgaImage& image, TgaEncoding encoding, std::string& error);

// Fixed parts of the writer's messages, after "tga: NAME: ".
constexpr const char* kTgaWriteReasonFormat = "cannot write format/components ";
constexpr const char* kTgaWriteReasonSize = "width and height must be 0..65535, found ";
constexpr const char* kTgaWriteReasonBlock = "pixel block holds ";
constexpr const char* kTgaWriteReasonOpen = "cannot open for writing";
constexpr const char* kTgaWriteReasonWrite = "write failed";
