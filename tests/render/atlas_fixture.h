#pragma once

#include <cstdint>
#include <string>

#include "image/tga.h"

// Helpers of the renderer tests that load atlas images from the working
// directory: small images written into a fresh temporary folder that is
// the working directory for as long as the guard lives.

// Makes a fresh temporary folder the working directory; the previous one
// comes back on destruction. The folder is left for the system to clean.
class ScopedAtlasFolder {
 public:
  ScopedAtlasFolder();
  ~ScopedAtlasFolder();
  ScopedAtlasFolder(const ScopedAtlasFolder&) = delete;
  ScopedAtlasFolder& operator=(const ScopedAtlasFolder&) = delete;

  const std::string& path() const { return folder; }

 private:
  std::string previous;
  std::string folder;
};

// A width x height BGR image whose byte i is (i * step + offset) mod 256,
// so two images with different step or offset differ at most bytes.
TgaImage makePatternImage(int width, int height, int step, int offset);

// Writes `image` as an uncompressed TGA file; false when it cannot.
bool writeImage(const char* path, const TgaImage& image);

// Writes a file too short for any TGA reader to accept.
bool writeUndecodableFile(const char* path);

// In a death-test child: keeps only what goes to standard output on the
// stream the death test checks (stderr), and drops what goes to standard
// error, so a matching message proves it was written to standard output.
void captureOnlyStandardOutput();

// In a death-test child: drops standard output, keeps standard error.
void captureOnlyStandardError();
