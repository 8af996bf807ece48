#pragma once

#include <string>

// TGA files that the project's writer cannot make, for tests of readers
// that must judge an image by its header.

// Writes a file whose 18-byte header describes an image of `imageType`
// (1, 2, 3, 9, 10 or 11), width x height pixels and `depth` bits per pixel
// (types 1 and 9 with a one-entry 24-bit colour map), followed by only 16
// bytes of pixel data. The header alone reads as a valid image; decoding
// any image of more than a few pixels ends early. False when the file
// cannot be written.
bool writeHeaderOnlyTga(const std::string& path, int imageType, int width, int height,
                        int depth);
