#pragma once

#include <cstdint>
#include <string>

#include "image/tga.h"

// The tool's pixel limit unless --max-pixels gives another: 8192 x 8192,
// a 256 MB block at 32 bits.
constexpr std::uint64_t kTgaToolDefaultMaxPixels = 8192ull * 8192ull;

// Command line of prelune-tga: FILE [--raw OUT] [--max-pixels N].
struct TgaToolOptions {
  std::string inputPath;
  std::string rawPath; // empty: no pixel dump
  std::uint64_t maxPixels = kTgaToolDefaultMaxPixels; // 1 .. kTgaLargestPixelCount
  bool showHelp = false;
};

constexpr const char* kTgaToolName = "prelune-tga";
// Added to the reader's reason when an image is over the pixel limit.
constexpr const char* kTgaToolLimitHint = " (--max-pixels N raises the limit)";

// Parses argv into `options`. An unknown option, a missing or second FILE,
// --raw without a value or a --max-pixels that is not a whole number from
// 1 to kTgaLargestPixelCount gives false and one line in `error`.
bool parseTgaToolOptions(int argc, const char* const* argv, TgaToolOptions& options,
                         std::string& error);

// Usage text for --help, ending in a newline.
std::string tgaToolUsage();

// "COLOR_INDEX", "LUMINANCE", "BGR" or "BGRA" for the formats readTga
// gives; "UNKNOWN" for anything else.
const char* tgaFormatName(unsigned format);

// "WIDTHxHEIGHT COMPONENTS FORMAT", no newline.
std::string describeTga(const TgaImage& image);

// Opens options.inputPath with mode "rb" and decodes it with readTga as the
// viewer does, then writes the pixel block to options.rawPath when given.
// On success `summary` holds describeTga of the image; otherwise `error`
// holds one line: the reader's reason, or why a file could not be opened
// or written. An image over options.maxPixels gets kTgaToolLimitHint after
// the reader's reason.
bool runTgaTool(const TgaToolOptions& options, std::string& summary, std::string& error);
