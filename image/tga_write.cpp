/*
 * Turns an in-memory image into a complete TGA file and puts it on disk. Both writeTga overloads
 * call encodeTga first, which checks the image and builds the file in a byte vector; only then
 * does the vector go to fwrite, so a refused image writes nothing. Failures go through fail, which
 * fills the caller's message and supplies the false to return.
 */
#include "image/tga_write.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint8_t kTypeColour = 2;
constexpr std::uint8_t kTypeGrey = 3;
constexpr std::uint8_t kTypeColourRunLength = 10;
constexpr std::uint8_t kTypeGreyRunLength = 11;

constexpr unsigned kMaxDimension = 0xFFFF;
constexpr unsigned kBitsPerByte = 8;
constexpr std::uint8_t kAlphaBitsBgra = 8; // low descriptor bits; origin bottom-left

constexpr std::size_t kOffsetImageType = 2;
constexpr std::size_t kOffsetWidth = 12;
constexpr std::size_t kOffsetHeight = 14;
constexpr std::size_t kOffsetDepth = 16;
constexpr std::size_t kOffsetDescriptor = 17;

constexpr std::uint8_t kPacketRunBit = 0x80;

// Extension-area and developer-area offsets (none), then the signature
// with its terminating NUL.
constexpr std::size_t kFooterOffsetBytes = 8;
constexpr char kFooterSignature[] = "TRUEVISION-XFILE.";

}  // namespace

// A null name becomes an empty one, because appending a null pointer to a std::string is
// undefined.
static bool fail(std::string& error, const char* name, const std::string& what) {
  error = std::string("tga: ") + (name != nullptr ? name : "") + ": " + what;
  return false;
}

// Stores the low byte first whatever the host's byte order: 640 (0x0280) becomes 0x80, 0x02.
// Higher bits are lost, so the range must be checked before.
static void putLittle16(std::uint8_t* bytes, std::size_t offset, unsigned value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> kBitsPerByte);
}

static bool samePixel(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixelBytes) {
  return std::memcmp(a, b, pixelBytes) == 0;
}

// Appends the packets of one row: runs of two or more equal pixels become
// run packets, everything else raw packets, each at most 128 pixels.
static void encodeRow(const std::uint8_t* row, std::size_t width, std::size_t pixelBytes,
                      std::vector<std::uint8_t>& bytes) {
  std::size_t index = 0;
  while (index < width) {
    const std::uint8_t* pixel = row + index * pixelBytes;
    std::size_t run = 1;
    // The width test comes first so that samePixel never reads past the row; the cap of 128 keeps
    // run - 1 within the header's low seven bits.
    while (index + run < width && run < kRlePacketMaxElements &&
           samePixel(pixel, row + (index + run) * pixelBytes, pixelBytes)) {
      ++run;
    }
    if (run > 1) {
      bytes.push_back(static_cast<std::uint8_t>(kPacketRunBit | (run - 1)));
      bytes.insert(bytes.end(), pixel, pixel + pixelBytes);
      index += run;
      continue;
    }
    // The pixel at index differs from its right neighbour or ends the row, so the loop takes at
    // least one pixel and count - 1 cannot wrap.
    std::size_t start = index;
    std::size_t count = 0;
    while (index < width && count < kRlePacketMaxElements) {
      // Stops before an equal pair so that the next pass starts a run there: A B C C gives 0x01 A
      // B, then 0x81 C.
      if (index + 1 < width &&
          samePixel(row + index * pixelBytes, row + (index + 1) * pixelBytes, pixelBytes)) {
        break;
      }
      ++index;
      ++count;
    }
    bytes.push_back(static_cast<std::uint8_t>(count - 1));
    bytes.insert(bytes.end(), row + start * pixelBytes, row + (start + count) * pixelBytes);
  }
}

bool encodeTga(const TgaImage& image, const char* name, TgaEncoding encoding,
               std::vector<std::uint8_t>& bytes, std::string& error) {
  const bool runLength = encoding == TgaEncoding::kRunLength;
  std::uint8_t imageType = 0;
  std::uint8_t descriptor = 0;
  if (image.format == kFormatBgr && image.components == 3) {
    imageType = runLength ? kTypeColourRunLength : kTypeColour;
  } else if (image.format == kFormatBgra && image.components == 4) {
    imageType = runLength ? kTypeColourRunLength : kTypeColour;
    descriptor = kAlphaBitsBgra;
  } else if (image.format == kFormatLuminance && image.components == 1) {
    imageType = runLength ? kTypeGreyRunLength : kTypeGrey;
  } else {
    return fail(error, name, kTgaWriteReasonFormat + std::to_string(image.format) + "/" +
                                 std::to_string(image.components));
  }
  // The header has 16 bits for each size; 65536 would be stored as 0.
  if (image.width < 0 || image.height < 0 || static_cast<unsigned>(image.width) > kMaxDimension ||
      static_cast<unsigned>(image.height) > kMaxDimension) {
    return fail(error, name, kTgaWriteReasonSize + std::to_string(image.width) + "x" +
                                 std::to_string(image.height));
  }
  const std::size_t pixelBytes = static_cast<std::size_t>(image.components);
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t rowBytes = width * pixelBytes;
  const std::size_t blockBytes = rowBytes * static_cast<std::size_t>(image.height);
  // encodeRow walks the pixels by pointer without a bounds test, so the size must match exactly:
  // 12 bytes for 2 x 2 BGR.
  if (image.pixels.size() != blockBytes) {
    return fail(error, name, kTgaWriteReasonBlock + std::to_string(image.pixels.size()) +
                                 " bytes, expected " + std::to_string(blockBytes));
  }

  // The checks are done by now, so a refused image leaves bytes as it was. Header fields not set
  // below stay zero.
  bytes.assign(kTgaHeaderBytes, 0);
  bytes[kOffsetImageType] = imageType;
  putLittle16(bytes.data(), kOffsetWidth, static_cast<unsigned>(image.width));
  putLittle16(bytes.data(), kOffsetHeight, static_cast<unsigned>(image.height));
  bytes[kOffsetDepth] = static_cast<std::uint8_t>(pixelBytes * kBitsPerByte);
  bytes[kOffsetDescriptor] = descriptor;

  if (runLength) {
    // Only saves reallocations and is no upper limit: grey pixels 1 2 2 take four bytes instead of
    // three, and the vector grows if needed.
    bytes.reserve(kTgaHeaderBytes + blockBytes + blockBytes / kRlePacketMaxElements + rowBytes);
    for (int row = 0; row < image.height; ++row) {
      encodeRow(image.pixels.data() + static_cast<std::size_t>(row) * rowBytes, width, pixelBytes,
                bytes);
    }
  } else {
    bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
  }

  bytes.insert(bytes.end(), kFooterOffsetBytes, 0);
  bytes.insert(bytes.end(), kFooterSignature, kFooterSignature + sizeof kFooterSignature);
  return true;
}

bool writeTga(FILE* file, const char* name, const TgaImage& image, TgaEncoding encoding,
              std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!encodeTga(image, name, encoding, bytes, error)) return false;
  // The flush brings out errors of buffered data while they can still be reported. It is skipped
  // after a short fwrite, which keeps that call's errno.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) {
    return fail(error, name, std::string(kTgaWriteReasonWrite) + ": " + std::strerror(errno));
  }
  return true;
}

bool writeTga(const char* path, const TgaImage& image, TgaEncoding encoding, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!encodeTga(image, path, encoding, bytes, error)) return false;
  // Opened only after encoding has succeeded, since "wb" empties an existing file.
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    return fail(error, path, std::string(kTgaWriteReasonOpen) + ": " + std::strerror(errno));
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose may change errno, so the write's value is saved first; the close runs even after a
  // failed write to release the stream.
  int writeErrno = errno;
  bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    return fail(error, path,
                std::string(kTgaWriteReasonWrite) + ": " + std::strerror(written ? errno : writeErrno));
  }
  return true;
}
