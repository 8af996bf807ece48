#pragma once

#include <cstdint>
#include <string>

#include "tools/render/picture.h"

// A tiny bitmap font for the contact-sheet labels: the digits, '.', 't',
// '=' and the blank, each 3 by 5 pixels, drawn scaled by a whole factor.
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
constexpr int kGlyphSpacing = 1; // blank columns between glyphs, before scaling

// True when the font has a glyph for `c`.
bool isLabelCharacter(char c);

// Width in pixels of `text` drawn at `scale` (spacing between glyphs, none
// after the last).
int computeLabelWidth(const std::string& text, int scale);

// Draws `text` with its top-left corner at (x, y), each font pixel a
// scale by scale square of `grey`. Pixels outside the picture are skipped;
// characters without a glyph are drawn blank.
void drawLabel(Picture& picture, int x, int y, const std::string& text, int scale,
               std::uint8_t grey);
