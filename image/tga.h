#pragma once

#include <cstddef>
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
  unsigned cmapFormat = 0;     // channel order of cmap entries: kFormatRgb once read
  std::vector<std::uint8_t> cmap;   // three bytes per entry, R, G, B; entries below
                                    // the first entry index are zero
  std::vector<std::uint8_t> pixels; // width * height * components bytes
};

// Bytes at the end of a file that the reader insists on: a shorter file is
// not an image.
constexpr long kTgaMinFileBytes = 28;
constexpr std::size_t kTgaHeaderBytes = 18;
constexpr int kRlePacketMaxElements = 128;

// The part of a run-length packet that runs past the end of the row being
// decoded. One per image read; starts empty.
struct RleState {
  std::vector<std::uint8_t> buffer; // elementSize * 128 bytes, made on first need
  int length = 0;                   // bytes of the packet held in buffer
  int position = 0;                 // bytes of it already handed out
};

// The two element readers share one shape so that readTga can pick one per
// image: read `count` elements of `elementSize` bytes into `dest` and return
// how many whole elements arrived.
using TgaElementReader = std::size_t (*)(RleState& state, void* dest, std::size_t elementSize,
                                         std::size_t count, FILE* file);

// Plain fread of `count` elements; `state` is not used.
std::size_t std_fread(RleState& state, void* dest, std::size_t elementSize, std::size_t count,
                      FILE* file);

// Decodes `count` elements from run-length packets (header byte: bit 7 set
// is a run of one element, clear is that many raw elements; low 7 bits + 1
// elements). A packet that runs past `count` is parked in `state` and handed
// out first by the next call; the state buffer grows if a later call uses a
// larger element. Returns `count`, or the number of whole elements written
// before the input ended. `dest` must hold elementSize * count bytes.
std::size_t rle_fread(RleState& state, void* dest, std::size_t elementSize, std::size_t count,
                      FILE* file);

// What a header says, read without touching the colour map or the pixels.
struct TgaInfo {
  int width = 0;
  int height = 0;
  int imageType = 0;      // 1, 2, 3, 9, 10 or 11
  int depth = 0;          // bits per pixel: 8, 24 or 32
  int components = 0;     // bytes per pixel a decode gives
  unsigned format = 0;    // one of the kFormat* values a decode gives
  bool runLength = false; // types 9, 10 and 11
};

// The most pixels a header's 16-bit width and height can describe: as a
// limit, it refuses nothing.
constexpr std::uint64_t kTgaLargestPixelCount = 65535ull * 65535ull;

// Reads the header of the TGA image in `file` (opened "rb", any position;
// leaves it open somewhere after the header) into `out`. Makes the checks
// that need nothing but the header, as readTga does: a directory, a file
// shorter than 28 bytes, an unsupported type or depth, a colour map type
// that does not fit the image type, a map of length 0 or with entries other
// than 24 bits give false, `out` left as it was and, when `reason` is given,
// one line "tga: NAME: what was found". Allocates nothing; never prints.
bool readTgaInfo(FILE* file, const char* name, TgaInfo& out, std::string* reason = nullptr);

// Decodes the TGA image in `file` (opened "rb", any position; the reader
// seeks in it and leaves it open) into `out`. Accepts types 1 and 9 (8-bit
// indices, 24-bit map), 2 and 10 (24 or 32 bits), 3 and 11 (8-bit grey).
// Everything readTgaInfo refuses, an image of more than `maxPixels` pixels
// (width * height; refused before anything is allocated), a colour map
// that ends early, pixel data that ends early, a pixel block that the rest
// of the file cannot hold (refused before allocating) or one that cannot be
// allocated give false; then `out` is left as it was and, when `reason` is
// given, it receives one line "tga: NAME: what was found" (`name` is used
// for nothing else). Never prints.
bool readTga(FILE* file, const char* name, std::uint64_t maxPixels, TgaImage& out,
             std::string* reason = nullptr);

// "image of W x H exceeds the limit of N pixels": the reason, after
// "tga: NAME: ", for an image over the caller's pixel limit.
std::string describePixelLimit(int width, int height, std::uint64_t maxPixels);

// Fixed parts of the failure reasons, after "tga: NAME: ".
constexpr const char* kTgaReasonDirectory = "is a directory, not an image file";
constexpr const char* kTgaReasonTooShort = "file shorter than 28 bytes";
constexpr const char* kTgaReasonHeader = "cannot read the 18-byte header";
constexpr const char* kTgaReasonIdField = "cannot skip the ID field";
constexpr const char* kTgaReasonImageType = "unsupported image type ";
constexpr const char* kTgaReasonDepth = "unsupported pixel depth ";
constexpr const char* kTgaReasonMapOnPlain = "colour map type must be 0, found ";
constexpr const char* kTgaReasonMapMissing = "indexed image needs colour map type 1, found ";
constexpr const char* kTgaReasonMapEmpty = "colour map length 0";
constexpr const char* kTgaReasonMapEntrySize = "colour map entry size must be 24, found ";
constexpr const char* kTgaReasonMapShort = "colour map ends early";
constexpr const char* kTgaReasonTooLarge = "file too short for the pixel block";
constexpr const char* kTgaReasonNoMemory = "out of memory for the pixel block";
constexpr const char* kTgaReasonPixelsShort = "pixel data ends early";
