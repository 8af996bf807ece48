/*
 * Checks the TGA encoder and writer from two sides: what they produce has to decode to the same
 * image through readTga, and small inputs have to give hand-worked bytes. Pictures are built in
 * memory by makeImage or makePacketPicture, encoded to a byte vector or written to a path or
 * stream, then compared by expectSameImage. The refusal tests pin the complete error text as well
 * as the false return.
 */
#include "image/tga_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/tga.h"
#include "tests/support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 8 zero bytes followed by the 18-byte signature, its terminating NUL included.
constexpr std::size_t kFooterBytes = 26;

// Performs no check that the block fits the dimensions; the refusal tests rely on this to build
// images such as a 2x2 BGR one with 11 bytes.
TgaImage makeImage(unsigned format, int components, int width, int height, Bytes pixels) {
  TgaImage image;
  image.format = format;
  image.components = components;
  image.width = width;
  image.height = height;
  image.pixels = std::move(pixels);
  return image;
}

// A picture that exercises the packet rules, `width` 300: per row a flat
// stretch of 200 equal pixels (a run longer than 128), 60 distinct pixels
// (raw), an equal pair, 28 alternating pixels, and 10 pixels equal to the
// flat colour, so every row ends in the middle of a run that the next row
// continues.
TgaImage makePacketPicture(unsigned format, int components) {
  const int width = 300;
  const int height = 4;
  Bytes pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int value = 50;
      // Climbs by one per pixel, so no two neighbours match and a raw stretch results. In row 0 it
      // runs from 60 to 119, in row 3 from 63 to 122, clear of the 50 before it and the 140 after
      // it.
      if (x >= 200 && x < 260) value = 60 + x - 200 + y;
      if (x >= 260 && x < 262) value = 140;
      if (x >= 262 && x < 290) value = (x % 2 == 0) ? 150 : 160;
      // The step of 7 makes the components of a pixel differ, so a swapped channel shows up. The
      // largest value is 160 + 7 * 3 = 181, which still fits a byte.
      for (int c = 0; c < components; ++c) pixels.push_back(static_cast<std::uint8_t>(value + 7 * c));
    }
  }
  return makeImage(format, components, width, height, pixels);
}

// Goes through a temporary file because readTga takes a FILE. A false return with an empty reason
// can mean that the temporary file could not be created.
bool readBack(const Bytes& bytes, TgaImage& image, std::string& reason) {
  FILE* file = std::tmpfile();
  if (file == nullptr) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // The write leaves the position at the end, and C requires a reposition before a stream switches
  // from writing to reading.
  std::rewind(file);
  bool decoded = readTga(file, "written.tga", kTgaLargestPixelCount, image, &reason);
  std::fclose(file);
  return decoded;
}

void expectSameImage(const TgaImage& read, const TgaImage& written) {
  EXPECT_EQ(read.width, written.width);
  EXPECT_EQ(read.height, written.height);
  EXPECT_EQ(read.components, written.components);
  EXPECT_EQ(read.format, written.format);
  // Compared as a bool, so a mismatch prints this short message instead of elements of both
  // vectors.
  EXPECT_TRUE(read.pixels == written.pixels) << "pixel block differs";
}

// Takes whatever lies between header and footer as pixel data. The file must hold at least
// kTgaHeaderBytes + kFooterBytes bytes, or the two iterators cross; callers first assert that
// encoding succeeded.
Bytes pixelData(const Bytes& file) {
  return Bytes(file.begin() + kTgaHeaderBytes, file.end() - kFooterBytes);
}

}  // namespace

TEST(EncodeTga, RoundTripsThroughTheReader) {
  struct Case {
    const char* name;
    TgaImage image;
  };
  // Beyond the packet pictures, the cases sit on limits: no pixels at all, a run one pixel longer
  // than the 128 a packet can hold, and a column whose rows are one pixel wide, where equal
  // neighbours exist only across row ends.
  const Case kCases[] = {
      {"grey packet picture", makePacketPicture(kFormatLuminance, 1)},
      {"BGR packet picture", makePacketPicture(kFormatBgr, 3)},
      {"BGRA packet picture", makePacketPicture(kFormatBgra, 4)},
      {"one BGR pixel", makeImage(kFormatBgr, 3, 1, 1, {1, 2, 3})},
      {"empty grey", makeImage(kFormatLuminance, 1, 0, 0, {})},
      {"one run of 129 grey", makeImage(kFormatLuminance, 1, 129, 1, Bytes(129, 4))},
      {"column of equal BGRA", makeImage(kFormatBgra, 4, 1, 300, Bytes(1200, 9))},
  };
  for (const Case& c : kCases) {
    for (TgaEncoding encoding : {TgaEncoding::kRaw, TgaEncoding::kRunLength}) {
      SCOPED_TRACE(std::string(c.name) + (encoding == TgaEncoding::kRaw ? ", raw" : ", run-length"));
      Bytes bytes;
      std::string error;
      ASSERT_TRUE(encodeTga(c.image, "written.tga", encoding, bytes, error)) << error;
      TgaImage read;
      std::string reason;
      ASSERT_TRUE(readBack(bytes, read, reason)) << reason;
      expectSameImage(read, c.image);
      // Raw data must equal the pixel block byte for byte, which rules out a reordering of rows or
      // channels that the reader would undo again.
      if (encoding == TgaEncoding::kRaw) {
        EXPECT_TRUE(pixelData(bytes) == c.image.pixels);
      }
    }
  }
}

// Compares exact packets. In a packet's first byte the high bit marks a run and the low seven bits
// hold the pixel count minus one: 0x82 is a run of 3, 0x02 is 3 raw pixels.
TEST(EncodeTga, RunLengthPacketsStopAtRowEnds) {
  // Rows bottom first.
  struct Case {
    const char* name;
    TgaImage image;
    Bytes data;
  };
  Bytes distinct130;
  for (int i = 0; i < 130; ++i) distinct130.push_back(static_cast<std::uint8_t>(i));
  // 0x7F, the first 128 values, then 0x01 and the last two.
  Bytes raw128(distinct130);
  raw128.insert(raw128.begin(), 0x7F);
  // The vector has 131 bytes by now, so end() - 2 is index 129, just past the 0x7F and its 128
  // values.
  raw128.insert(raw128.end() - 2, 0x01);

  // A row of 300 equal pixels splits into 128 + 128 + 44, hence 0xFF, 0xFF and 0x80 + 43 = 0xAB,
  // and the second row starts afresh. Two equal pixels are enough for a run, and a raw packet ends
  // before such a pair. Pixels count as equal only if the alpha matches too.
  const Case kCases[] = {
      // row 0: 5 5 5, row 1: 5 7 8; the run of row 0 does not take row 1's 5.
      {"run then raw", makeImage(kFormatLuminance, 1, 3, 2, {5, 5, 5, 5, 7, 8}),
       {0x82, 5, 0x02, 5, 7, 8}},
      {"run of 300 in each row", makeImage(kFormatLuminance, 1, 300, 2, Bytes(600, 6)),
       {0xFF, 6, 0xFF, 6, 0xAB, 6, 0xFF, 6, 0xFF, 6, 0xAB, 6}},
      {"130 distinct", makeImage(kFormatLuminance, 1, 130, 1, distinct130), raw128},
      {"pair is a run", makeImage(kFormatBgr, 3, 3, 1, {1, 2, 3, 1, 2, 3, 4, 5, 6}),
       {0x81, 1, 2, 3, 0x00, 4, 5, 6}},
      {"raw before a run", makeImage(kFormatLuminance, 1, 4, 1, {1, 2, 3, 3}), {0x01, 1, 2, 0x81, 3}},
      {"equal colour, different alpha", makeImage(kFormatBgra, 4, 2, 1, {1, 2, 3, 4, 1, 2, 3, 5}),
       {0x01, 1, 2, 3, 4, 1, 2, 3, 5}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(encodeTga(c.image, "written.tga", TgaEncoding::kRunLength, bytes, error)) << error;
    EXPECT_EQ(pixelData(bytes), c.data);
  }
}

TEST(EncodeTga, HeaderAndFooterDescribeTheImage) {
  struct Case {
    const char* name;
    TgaImage image;
    TgaEncoding encoding;
    std::uint8_t type;
    std::uint8_t depth;
    std::uint8_t descriptor;
  };
  // Width 258 is 0x0102, stored low byte first as 2, 1, so swapped bytes would be noticed.
  // Run-length types are the raw types plus 8, and the descriptor's 8 is the number of alpha bits.
  const Case kCases[] = {
      {"BGR raw", makeImage(kFormatBgr, 3, 258, 2, Bytes(258 * 2 * 3, 1)), TgaEncoding::kRaw, 2, 24, 0},
      {"BGRA raw", makeImage(kFormatBgra, 4, 258, 2, Bytes(258 * 2 * 4, 1)), TgaEncoding::kRaw, 2, 32, 8},
      {"grey raw", makeImage(kFormatLuminance, 1, 258, 2, Bytes(258 * 2, 1)), TgaEncoding::kRaw, 3, 8, 0},
      {"BGR run-length", makeImage(kFormatBgr, 3, 258, 2, Bytes(258 * 2 * 3, 1)), TgaEncoding::kRunLength,
       10, 24, 0},
      {"BGRA run-length", makeImage(kFormatBgra, 4, 258, 2, Bytes(258 * 2 * 4, 1)),
       TgaEncoding::kRunLength, 10, 32, 8},
      {"grey run-length", makeImage(kFormatLuminance, 1, 258, 2, Bytes(258 * 2, 1)),
       TgaEncoding::kRunLength, 11, 8, 0},
  };
  static const char kSignature[] = "TRUEVISION-XFILE.";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(encodeTga(c.image, "written.tga", c.encoding, bytes, error)) << error;
    // Guards the iterator arithmetic below, which needs a complete header and footer.
    ASSERT_GE(bytes.size(), kTgaHeaderBytes + kFooterBytes);
    const Bytes expectedHeader{0, 0, c.type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 0, c.depth, c.descriptor};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + kTgaHeaderBytes), expectedHeader);
    // sizeof counts the terminating NUL, which belongs to the footer.
    Bytes footer(kSignature, kSignature + sizeof kSignature);
    // Two 32-bit offsets of zero: the file has no extension area and no developer area.
    footer.insert(footer.begin(), 8, 0);
    EXPECT_EQ(Bytes(bytes.end() - kFooterBytes, bytes.end()), footer);
  }
}

TEST(EncodeTga, RefusesWhatItCannotWrite) {
  struct Case {
    const char* name;
    TgaImage image;
    std::string error;
  };
  // Each image breaks one rule. The 65536x0 image has an empty block of the right size, so only
  // the width, one above the 16-bit maximum, can be refused. The last case needs 2 * 2 * 3 = 12
  // bytes and has 11.
  const Case kCases[] = {
      {"colour index", makeImage(kFormatColorIndex, 1, 1, 1, {0}),
       std::string(kTgaWriteReasonFormat) + "6400/1"},
      {"RGB order", makeImage(kFormatRgb, 3, 1, 1, {0, 0, 0}), std::string(kTgaWriteReasonFormat) + "6407/3"},
      {"BGR with 4 components", makeImage(kFormatBgr, 4, 1, 1, {0, 0, 0, 0}),
       std::string(kTgaWriteReasonFormat) + "32992/4"},
      {"width too large", makeImage(kFormatLuminance, 1, 65536, 0, {}),
       std::string(kTgaWriteReasonSize) + "65536x0"},
      {"negative height", makeImage(kFormatLuminance, 1, 1, -1, {}), std::string(kTgaWriteReasonSize) + "1x-1"},
      {"block too short", makeImage(kFormatBgr, 3, 2, 2, Bytes(11, 0)),
       std::string(kTgaWriteReasonBlock) + "11 bytes, expected 12"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (TgaEncoding encoding : {TgaEncoding::kRaw, TgaEncoding::kRunLength}) {
      Bytes bytes{1, 2, 3};
      std::string error;
      EXPECT_FALSE(encodeTga(c.image, "written.tga", encoding, bytes, error));
      EXPECT_EQ(error, "tga: written.tga: " + c.error);
    }
  }
}

// Both encodings go to the same path, so the second pass has to replace the file that the first
// one left.
TEST(WriteTga, FileAtPathReadsBack) {
  const std::string dir = makeTempDir("prelune-tga-write");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/atlas.tga";
  const TgaImage image = makePacketPicture(kFormatBgr, 3);
  for (TgaEncoding encoding : {TgaEncoding::kRaw, TgaEncoding::kRunLength}) {
    SCOPED_TRACE(encoding == TgaEncoding::kRaw ? "raw" : "run-length");
    std::string error;
    ASSERT_TRUE(writeTga(path.c_str(), image, encoding, error)) << error;
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    TgaImage read;
    std::string reason;
    bool decoded = readTga(file, path.c_str(), kTgaLargestPixelCount, read, &reason);
    // Closed before the assertion, which would otherwise return with the file still open.
    std::fclose(file);
    ASSERT_TRUE(decoded) << reason;
    expectSameImage(read, image);
  }
  // The file goes first, since a directory has to be empty to be removed.
  std::remove(path.c_str());
  std::remove(dir.c_str());
}

// There is no rewind between the write and the read, so the two functions have to work on one open
// stream without the caller repositioning it.
TEST(WriteTga, StreamReadsBackFromTheSameStream) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const TgaImage image = makePacketPicture(kFormatBgra, 4);
  std::string error;
  ASSERT_TRUE(writeTga(file, "stream.tga", image, TgaEncoding::kRunLength, error)) << error;
  TgaImage read;
  std::string reason;
  bool decoded = readTga(file, "stream.tga", kTgaLargestPixelCount, read, &reason);
  std::fclose(file);
  ASSERT_TRUE(decoded) << reason;
  expectSameImage(read, image);
}

// The image is valid, so the failure comes from opening the file, and the message ends with the
// system's text for a missing directory.
TEST(WriteTga, UnwritablePathGivesMessage) {
  const std::string path = "/nonexistent-prelune-dir/atlas.tga";
  std::string error;
  EXPECT_FALSE(writeTga(path.c_str(), makeImage(kFormatLuminance, 1, 1, 1, {1}), TgaEncoding::kRaw, error));
  EXPECT_EQ(error, "tga: " + path + ": " + kTgaWriteReasonOpen + ": No such file or directory");
}

// The image has to be checked before the file is opened; the other order would leave an empty file
// behind.
TEST(WriteTga, InvalidImageCreatesNoFile) {
  const std::string dir = makeTempDir("prelune-tga-write");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/bad.tga";
  std::string error;
  EXPECT_FALSE(writeTga(path.c_str(), makeImage(kFormatBgr, 3, 2, 2, {}), TgaEncoding::kRaw, error));
  EXPECT_EQ(error, "tga: " + path + ": " + kTgaWriteReasonBlock + "0 bytes, expected 12");
  FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(file, nullptr);
  if (file != nullptr) std::fclose(file);
  std::remove(dir.c_str());
}
