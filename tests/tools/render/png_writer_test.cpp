/*
 * Writes small pictures through writePng and reads them back through readPngAsRgb to compare size
 * and pixels. Two further tests cover failure: a path that cannot be opened and a picture without
 * pixels, where the message must name the file.
 */
#include "tools/render/png_writer.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/run_program.h"
#include "tests/tools/render/png_reader.h"

namespace {

// A 5 by 3 picture whose every byte differs from its neighbours, so a row
// or channel mix-up shows.
Picture makeGradientPicture(int width, int height) {
  Picture picture = makePicture(width, height, 0);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    // Neighbouring bytes lie 37 apart modulo 256: byte 0 is 11, byte 1 is 48 and byte 7 wraps from
    // 270 to 14.
    picture.pixels[i] = static_cast<std::uint8_t>((i * 37 + 11) % 256);
  }
  return picture;
}

TEST(PngWriter, WrittenFileReadsBackWithTheSamePixels) {
  struct Case {
    const char* name;
    int width;
    int height;
  };
  static const Case kCases[] = {{"wide", 5, 3}, {"tall", 2, 7}, {"single pixel", 1, 1}};
  const std::string dir = makeTempDir("png-writer");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Picture written = makeGradientPicture(c.width, c.height);
    const std::string path = dir + "/picture.png";
    std::string error;
    ASSERT_TRUE(writePng(path, written, error)) << error;
    Picture read;
    ASSERT_TRUE(readPngAsRgb(path, read));
    EXPECT_EQ(read.width, c.width);
    EXPECT_EQ(read.height, c.height);
    EXPECT_EQ(read.pixels, written.pixels);
  }
}

TEST(PngWriter, UnwritablePathGivesMessageNamingTheFile) {
  const std::string path = "/nonexistent-folder-of-prelune/picture.png";
  std::string error;
  EXPECT_FALSE(writePng(path, makePicture(2, 2, 0), error));
  // rfind with position 0 matches at the start alone, so the message may go on after this prefix.
  EXPECT_EQ(error.rfind(path + ": cannot open for writing", 0), 0u) << error;
}

TEST(PngWriter, EmptyPictureIsRefusedAndNoFileIsLeft) {
  const std::string path = makeTempDir("png-writer") + "/empty.png";
  std::string error;
  EXPECT_FALSE(writePng(path, makePicture(0, 0, 0), error));
  EXPECT_NE(error.find(path), std::string::npos);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(file, nullptr);
  // fclose must not get a null pointer, which is the expected result here.
  if (file != nullptr) std::fclose(file);
}

}  // namespace
