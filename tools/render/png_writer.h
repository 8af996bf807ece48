#pragma once

#include <string>

#include "tools/render/picture.h"

// Writes `picture` to `path` as an 8-bit RGB PNG (libpng). Returns false
// with a one-line message naming the file when it cannot be written; a
// partly written file is removed.
bool writePng(const std::string& path, const Picture& picture, std::string& error);
