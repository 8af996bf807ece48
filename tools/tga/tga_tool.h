#pragma once

#include <string>

#include "image/tga.h"

// Command line of prelune-tga: FILE [--raw OUT].
struct TgaToolOptions {
  std::string inputPath;
  std::string rawPath; // empty: no pixel dump
  bool showHelp = false;
};

constexpr const char* kTgaToolName = "prelune-tga";

// Parses argv into `options`. An unknown option, a missing or second FILE
// or --raw without a value gives false and one line in `error`.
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
// or written.
bool runTgaTool(const TgaToolOptions& options, std::string& summary, std::string& error);
