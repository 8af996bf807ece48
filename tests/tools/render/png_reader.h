#pragma once

#include <string>

#include "tools/render/picture.h"

// Reads a PNG file as 8-bit RGB with libpng's simplified reader, whatever
// its stored format. Returns false when it cannot be read.
bool readPngAsRgb(const std::string& path, Picture& picture);
