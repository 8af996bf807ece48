/*
 * Assembles the whole file in one zeroed byte vector, so that header fields left unset read as 0,
 * and then writes it with a single call.
 */
#include "tests/support/tga_files.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kHeaderBytes = 18;
constexpr int kOffsetMapType = 1;
constexpr int kOffsetImageType = 2;
constexpr int kOffsetMapLength = 5;
constexpr int kOffsetMapEntryBits = 7;
constexpr int kOffsetWidth = 12;
constexpr int kOffsetHeight = 14;
constexpr int kOffsetDepth = 16;
constexpr int kPixelBytesWritten = 16;
constexpr int kMapEntryBits = 24;
constexpr int kMapEntryBytes = 3;

// Keeps the low 16 bits, low byte first: 16384 is 0x4000 and is stored as 0x00, 0x40. The vector
// must already reach offset + 1.
void putLittleEndian16(std::vector<std::uint8_t>& bytes, int offset, int value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

bool isIndexedType(int imageType) { return imageType == 1 || imageType == 9; }

}  // namespace

bool writeHeaderOnlyTga(const std::string& path, int imageType, int width, int height,
                        int depth) {
  std::vector<std::uint8_t> bytes(kHeaderBytes, 0);
  const bool indexed = isIndexedType(imageType);
  bytes[kOffsetMapType] = indexed ? 1 : 0;
  bytes[kOffsetImageType] = static_cast<std::uint8_t>(imageType);
  if (indexed) {
    putLittleEndian16(bytes, kOffsetMapLength, 1);
    bytes[kOffsetMapEntryBits] = kMapEntryBits;
  }
  putLittleEndian16(bytes, kOffsetWidth, width);
  putLittleEndian16(bytes, kOffsetHeight, height);
  bytes[kOffsetDepth] = static_cast<std::uint8_t>(depth);
  // The map entry lies between header and pixels, so an indexed file has 18 + 3 + 16 = 37 bytes
  // and any other 34.
  if (indexed) bytes.resize(bytes.size() + kMapEntryBytes, 0);
  bytes.resize(bytes.size() + kPixelBytesWritten, 0);

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first so that a short write does not leak the file; its result counts because
  // buffered bytes may fail only when flushed.
  return std::fclose(file) == 0 && written;
}
