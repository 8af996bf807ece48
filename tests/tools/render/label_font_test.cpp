/*
 * Draws labels into white pictures and reads the ink back, either as rows of text that can be
 * compared with a sketch or pixel by pixel. The tests go from glyph shapes at scale 1 to scaling,
 * spacing and clipping at the picture's edges.
 */
#include "tools/render/label_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kWhite = 255;
constexpr std::uint8_t kInk = 0;

// Looks at the first channel alone and counts nothing but the exact ink value; x and y must lie
// inside the picture.
bool isInk(const Picture& picture, int x, int y) {
  return picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * kPictureChannels] ==
         kInk;
}

// The label's pixels as rows of '#' and '.', top row first.
std::vector<std::string> sketch(const Picture& picture) {
  std::vector<std::string> rows;
  for (int y = 0; y < picture.height; ++y) {
    std::string row;
    for (int x = 0; x < picture.width; ++x) row += isInk(picture, x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(LabelFont, DrawsTheGlyphsOfALabel) {
  const std::string text = "t=0.5";
  Picture picture = makePicture(computeLabelWidth(text, 1), kGlyphHeight, kWhite);
  drawLabel(picture, 0, 0, text, 1, kInk);
  // Five glyphs of 3 columns with 4 gaps of 1 column make 19 columns.
  const std::vector<std::string> expected = {
      ".#......###.....###",
      "###.###.#.#.....#..",
      ".#......#.#.....###",
      ".#..###.#.#.......#",
      ".##.....###..#..###",
  };
  EXPECT_EQ(sketch(picture), expected);
}

TEST(LabelFont, EveryDigitHasItsOwnGlyph) {
  std::vector<std::vector<std::string>> seen;
  for (char digit = '0'; digit <= '9'; ++digit) {
    SCOPED_TRACE(std::string(1, digit));
    ASSERT_TRUE(isLabelCharacter(digit));
    Picture picture = makePicture(kGlyphWidth, kGlyphHeight, kWhite);
    drawLabel(picture, 0, 0, std::string(1, digit), 1, kInk);
    const std::vector<std::string> drawn = sketch(picture);
    // Each digit is compared with all earlier ones, so every pair is covered once.
    for (const std::vector<std::string>& other : seen) EXPECT_NE(drawn, other);
    seen.push_back(drawn);
  }
  EXPECT_TRUE(isLabelCharacter('.'));
  EXPECT_TRUE(isLabelCharacter('t'));
  EXPECT_TRUE(isLabelCharacter('='));
  EXPECT_FALSE(isLabelCharacter('x'));
}

TEST(LabelFont, ScaleMakesSquaresAndWidthCountsSpacing) {
  EXPECT_EQ(computeLabelWidth("", 3), 0);
  EXPECT_EQ(computeLabelWidth("1", 3), kGlyphWidth * 3);
  // Spacing stands between glyphs and not after the last: (2 * 3 + 1) * 2 = 14 pixels.
  EXPECT_EQ(computeLabelWidth("10", 2), (2 * kGlyphWidth + kGlyphSpacing) * 2);

  Picture picture = makePicture(computeLabelWidth(".", 2), kGlyphHeight * 2, kWhite);
  drawLabel(picture, 0, 0, ".", 2, kInk);
  // The '.' is the middle pixel of the bottom row: a 2 by 2 square.
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // At scale 2 glyph row 4 covers y 8 and 9, and glyph column 1 covers x 2 and 3.
      const bool inDot = y >= 8 && x >= 2 && x < 4;
      EXPECT_EQ(isInk(picture, x, y), inDot) << x << "," << y;
    }
  }
}

TEST(LabelFont, PixelsOutsideThePictureAreSkipped) {
  Picture picture = makePicture(4, 4, kWhite);
  drawLabel(picture, -2, -3, "8", 2, kInk);
  // From (3, 3) a single pixel of the glyph falls inside the 4 by 4 picture; the rest runs past
  // the right and bottom edges.
  drawLabel(picture, 3, 3, "8", 2, kInk);
  // Glyph '8' at scale 2 from (-2, -3): its right column (x 2..3) and its
  // rows 1.5 .. 4 reach into the picture.
  EXPECT_TRUE(isInk(picture, 2, 0));
  EXPECT_TRUE(isInk(picture, 3, 3));
  EXPECT_EQ(picture.pixels.size(), 4u * 4u * kPictureChannels);
}

}  // namespace
