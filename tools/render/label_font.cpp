/*
 * Paints short texts into a picture from a fixed table of bit patterns. drawLabel looks up each
 * character and passes its set bits to fillSquare, which clips them to the picture.
 * computeLabelWidth uses the same glyph width and spacing, so a caller can reserve room before
 * drawing.
 */
#include "tools/render/label_font.h"

#include <cassert>
#include <cstddef>

namespace {

// One glyph: five rows from the top, three bits each, the leftmost pixel in
// the highest bit.
struct Glyph {
  char character;
  std::uint8_t rows[kGlyphHeight];
};

constexpr Glyph kGlyphs[] = {
    {'0', {0b111, 0b101, 0b101, 0b101, 0b111}},
    {'1', {0b010, 0b110, 0b010, 0b010, 0b111}},
    {'2', {0b111, 0b001, 0b111, 0b100, 0b111}},
    {'3', {0b111, 0b001, 0b111, 0b001, 0b111}},
    {'4', {0b101, 0b101, 0b111, 0b001, 0b001}},
    {'5', {0b111, 0b100, 0b111, 0b001, 0b111}},
    {'6', {0b111, 0b100, 0b111, 0b101, 0b111}},
    {'7', {0b111, 0b001, 0b010, 0b010, 0b010}},
    {'8', {0b111, 0b101, 0b111, 0b101, 0b111}},
    {'9', {0b111, 0b101, 0b111, 0b001, 0b111}},
    {'.', {0b000, 0b000, 0b000, 0b000, 0b010}},
    {'t', {0b010, 0b111, 0b010, 0b010, 0b011}},
    {'=', {0b000, 0b111, 0b000, 0b111, 0b000}},
    {' ', {0b000, 0b000, 0b000, 0b000, 0b000}},
};

const Glyph* findGlyph(char c) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.character == c) return &glyph;
  }
  return nullptr;
}

void fillSquare(Picture& picture, int x, int y, int edge, std::uint8_t grey) {
  for (int row = y; row < y + edge; ++row) {
    if (row < 0 || row >= picture.height) continue;
    for (int column = x; column < x + edge; ++column) {
      if (column < 0 || column >= picture.width) continue;
      // The row is widened before the multiplication, so the index of a large picture does not
      // overflow an int.
      std::size_t at = (static_cast<std::size_t>(row) * picture.width + column) * kPictureChannels;
      for (int channel = 0; channel < kPictureChannels; ++channel) picture.pixels[at + channel] = grey;
    }
  }
}

}  // namespace

bool isLabelCharacter(char c) { return findGlyph(c) != nullptr; }

int computeLabelWidth(const std::string& text, int scale) {
  if (text.empty()) return 0;
  const int count = static_cast<int>(text.size());
  // The text "t=0.5" has 5 glyphs and 4 gaps: 5 * 3 + 4 * 1 = 19, or 57 pixels at scale 3.
  return (count * kGlyphWidth + (count - 1) * kGlyphSpacing) * scale;
}

void drawLabel(Picture& picture, int x, int y, const std::string& text, int scale,
               std::uint8_t grey) {
  assert(scale >= 1 && "labels are drawn at a scale of at least 1");
  int glyphX = x;
  for (char c : text) {
    const Glyph* glyph = findGlyph(c);
    if (glyph != nullptr) {
      for (int row = 0; row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
          // Column 0 reads bit 2, the leftmost pixel, so 0b110 fills columns 0 and 1.
          const int bit = kGlyphWidth - 1 - column;
          if ((glyph->rows[row] >> bit) & 1) {
            fillSquare(picture, glyphX + column * scale, y + row * scale, scale, grey);
          }
        }
      }
    }
    // Characters without a glyph advance too, which keeps the drawn text in step with
    // computeLabelWidth.
    glyphX += (kGlyphWidth + kGlyphSpacing) * scale;
  }
}
