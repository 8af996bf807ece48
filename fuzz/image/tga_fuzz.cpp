// Fuzz target of the TGA reader: any bytes, read as a file with the largest
// atlas's pixel limit. Beyond surviving them it checks that the header
// reader agrees with the decoder, that a decoded block has the size its
// header gives, that a limit one pixel short refuses the image, and that a
// decoded colour or grey image written back, raw and run-length, reads back
// to the same pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/tga.h"
#include "image/tga_write.h"

namespace {

constexpr std::uint64_t kFuzzMaxPixels = 1024 * 1024; // the largest atlas

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "tga_fuzz: %s\n", what);
  std::abort();
}

// A stream over `size` bytes at `data`; null when none can be made.
FILE* openBytes(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return nullptr;
  return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
}

void checkRoundTrip(const TgaImage& image) {
  for (TgaEncoding encoding : {TgaEncoding::kRaw, TgaEncoding::kRunLength}) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    require(encodeTga(image, "fuzz.tga", encoding, bytes, error), "a decoded image does not encode");
    FILE* file = openBytes(bytes.data(), bytes.size());
    require(file != nullptr, "cannot open the written bytes");
    TgaImage again;
    std::string reason;
    const bool decoded = readTga(file, "fuzz.tga", kFuzzMaxPixels, again, &reason);
    std::fclose(file);
    require(decoded, "a written image does not read back");
    require(again.width == image.width && again.height == image.height &&
                 again.format == image.format && again.pixels == image.pixels,
             "a written image reads back different");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* file = openBytes(data, size);
  if (file == nullptr) return 0;
  TgaInfo info;
  std::string infoReason;
  const bool headerRead = readTgaInfo(file, "fuzz.tga", info, &infoReason);
  TgaImage image;
  std::string reason;
  const bool decoded = readTga(file, "fuzz.tga", kFuzzMaxPixels, image, &reason);
  std::uint64_t pixelCount = 0;
  if (decoded) {
    // The same stream once more with a limit one pixel short.
    pixelCount = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
    if (pixelCount > 0) {
      TgaImage refused;
      std::string limitReason;
      require(!readTga(file, "fuzz.tga", pixelCount - 1, refused, &limitReason),
              "a limit one pixel short does not refuse the image");
      require(limitReason == "tga: fuzz.tga: " +
                                 describePixelLimit(image.width, image.height, pixelCount - 1),
              "the limit's reason is not the described one");
    }
  }
  std::fclose(file);

  if (!headerRead) {
    require(!decoded && reason == infoReason, "header refused but the image decodes, or reasons differ");
    return 0;
  }
  if (!decoded) {
    require(!reason.empty(), "a refused image has no reason");
    return 0;
  }
  require(info.width == image.width && info.height == image.height &&
              info.components == image.components && info.format == image.format,
          "header and decoded image disagree");
  require(image.pixels.size() == pixelCount * static_cast<std::uint64_t>(image.components),
          "pixel block size differs from width * height * components");
  if (image.format == kFormatColorIndex) {
    require(image.cmap.size() == static_cast<std::size_t>(image.cmapEntries) * 3,
            "colour map size differs from its entries");
    return 0;
  }
  checkRoundTrip(image);
  return 0;
}
