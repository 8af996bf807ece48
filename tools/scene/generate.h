#pragma once

#include <string>

#include "image/tga_write.h"

// Writes the default scene into directory `dir`, creating it (and its
// parents) when missing: kDefaultSceneFile, then the venus (shape 0) and
// tiger (shape 1) normal-map atlases of 256, 512 and 1024 texels under the
// viewer's file names. Existing files are replaced. The bytes depend only
// on `encoding` (raw type 2 or run-length type 10). Returns false with a
// one-line message naming the path when a directory or file cannot be
// made or written.
bool generateSceneFiles(const std::string& dir, TgaEncoding encoding, std::string& error);
