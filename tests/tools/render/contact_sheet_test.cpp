/*
 * Checks the contact sheet in two steps: first the numbers of its layout, then the pixels of
 * finished sheets. The pixel tests ask computeSheetLayout, locateThumbnail and locateLabel where a
 * thumbnail or label belongs and read the sheet from makeContactSheet at that place, so layout and
 * drawing have to agree. The frames are small synthetic pictures whose bytes are known in advance,
 * which lets most comparisons be exact without rendering anything.
 */
#include "tools/render/contact_sheet.h"

#include <gtest/gtest.h>

#include "tools/render/label_font.h"

namespace {

constexpr std::uint8_t kWhite = 255;

Picture makeSolidPicture(int width, int height, std::uint8_t red, std::uint8_t green,
                         std::uint8_t blue) {
  Picture picture = makePicture(width, height, 0);
  // Steps by whole pixels; the fill value 0 given to makePicture is overwritten in the three
  // colour channels.
  for (std::size_t i = 0; i < picture.pixels.size(); i += kPictureChannels) {
    picture.pixels[i] = red;
    picture.pixels[i + 1] = green;
    picture.pixels[i + 2] = blue;
  }
  return picture;
}

// Gives the pixel's first channel, red. There is no range check, so x and y must lie inside the
// picture. The cast makes the multiplication run in size_t instead of int.
const std::uint8_t* pixelAt(const Picture& picture, int x, int y) {
  return picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * kPictureChannels;
}

TEST(ContactSheet, LayoutIsANearlySquareGrid) {
  struct Case {
    int frames;
    int columns;
    int rows;
  };
  // The expected columns are the square root of the frame count rounded up, and the rows are what
  // those columns then need: 11 frames give 4 columns, and 11 / 4 rounds up to 3 rows.
  static const Case kCases[] = {{1, 1, 1}, {2, 2, 1}, {4, 2, 2}, {5, 3, 2}, {11, 4, 3}, {16, 4, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.frames);
    const SheetLayout layout = computeSheetLayout(c.frames, 40, 30);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.rows, c.rows);
    EXPECT_EQ(layout.shrinkFactor, 1);
    // The sheet is exactly one margin larger than its cells together, in both directions, however
    // many cells there are.
    EXPECT_EQ(layout.sheetWidth, kSheetMargin + c.columns * layout.cellWidth);
    EXPECT_EQ(layout.sheetHeight, kSheetMargin + c.rows * layout.cellHeight);
  }
}

TEST(ContactSheet, LargeFramesShrinkByTheSmallestWholeFactorThatFits) {
  struct Case {
    int width;
    int height;
    int factor;
    int thumbnailWidth;
    int thumbnailHeight;
  };
  // Thumbnail edges round up. For 641 a factor of 2 would give 321, just over the 320 that the
  // first case still accepts, so the factor is 3 and 641 x 100 becomes 214 x 34. The last case
  // shows that the longer edge decides, even when it is the height.
  static const Case kCases[] = {
      {320, 320, 1, 320, 320}, {640, 640, 2, 320, 320}, {641, 100, 3, 214, 34},
      {100, 1000, 4, 25, 250}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const SheetLayout layout = computeSheetLayout(1, c.width, c.height);
    EXPECT_EQ(layout.shrinkFactor, c.factor);
    EXPECT_EQ(layout.thumbnailWidth, c.thumbnailWidth);
    EXPECT_EQ(layout.thumbnailHeight, c.thumbnailHeight);
    EXPECT_LE(layout.thumbnailWidth, kSheetCellMaxEdge);
    EXPECT_LE(layout.thumbnailHeight, kSheetCellMaxEdge);
  }
}

TEST(ContactSheet, PlacesEachFrameInDrawingOrderWithItsLabel) {
  const int width = 24;
  const int height = 16;
  const std::vector<Picture> frames = {makeSolidPicture(width, height, 200, 0, 0),
                                       makeSolidPicture(width, height, 0, 200, 0),
                                       makeSolidPicture(width, height, 0, 0, 200)};
  const std::vector<double> times = {0.0, 0.5, 1.0};
  const Picture sheet = makeContactSheet(frames, times);
  const SheetLayout layout = computeSheetLayout(3, width, height);
  ASSERT_EQ(sheet.width, layout.sheetWidth);
  ASSERT_EQ(sheet.height, layout.sheetHeight);

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    int x = 0;
    int y = 0;
    locateThumbnail(layout, i, x, y);
    // Frames of 24 x 16 are not shrunk, so the thumbnail has the frame's own size. Checking its
    // first and last pixel catches a shift as well as a wrong extent; the frame's first pixel
    // serves for both because each frame has one colour.
    const std::uint8_t* corner = pixelAt(sheet, x, y);
    const std::uint8_t* last = pixelAt(sheet, x + width - 1, y + height - 1);
    for (int channel = 0; channel < kPictureChannels; ++channel) {
      EXPECT_EQ(corner[channel], frames[i].pixels[channel]);
      EXPECT_EQ(last[channel], frames[i].pixels[channel]);
    }
    // The pixel just left of the thumbnail belongs to the background. Red is enough to tell, since
    // no frame has 255 there.
    EXPECT_EQ(pixelAt(sheet, x - 1, y)[0], kWhite);

    // The label region holds exactly the label drawn on white.
    const std::string label = makeFrameLabel(times[i]);
    Picture expected = makePicture(computeLabelWidth(label, kSheetLabelScale),
                                   kGlyphHeight * kSheetLabelScale, kWhite);
    drawLabel(expected, 0, 0, label, kSheetLabelScale, 0);
    int labelX = 0;
    int labelY = 0;
    locateLabel(layout, i, labelX, labelY);
    for (int ly = 0; ly < expected.height; ++ly) {
      for (int lx = 0; lx < expected.width; ++lx) {
        // Ink is 0 and paper 255, so one channel settles each pixel. The fatal check stops at the
        // first difference instead of reporting every pixel of a misplaced label.
        ASSERT_EQ(pixelAt(sheet, labelX + lx, labelY + ly)[0], pixelAt(expected, lx, ly)[0])
            << lx << "," << ly;
      }
    }
  }
  EXPECT_EQ(makeFrameLabel(0.5), "t=0.5");
}

TEST(ContactSheet, ShrinkingAveragesEachSquareOfPixels) {
  // 642 by 2 frame: factor 3; the first thumbnail pixel averages columns
  // 0..2 of rows 0..1, which hold 0, 30, 60 in red.
  Picture frame = makePicture(642, 2, 0);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      frame.pixels[(static_cast<std::size_t>(y) * frame.width + x) * kPictureChannels] =
          static_cast<std::uint8_t>(30 * x);
    }
  }
  const Picture sheet = makeContactSheet({frame}, {0.0});
  const SheetLayout layout = computeSheetLayout(1, 642, 2);
  ASSERT_EQ(layout.shrinkFactor, 3);
  int x = 0;
  int y = 0;
  locateThumbnail(layout, 0, x, y);
  // The square is cut off by the frame's bottom edge, so it holds 6 pixels, not 9: (0 + 30 + 60) *
  // 2 / 6 = 30. Dividing by the full 9 would give 20.
  EXPECT_EQ(pixelAt(sheet, x, y)[0], 30);
  EXPECT_EQ(pixelAt(sheet, x + 1, y)[0], 0);
}

// Thumbnails can stand in for their frames: shrinking first and composing later must give the same
// bytes as composing from the full frames.
TEST(ContactSheet, SheetOfThumbnailsIsTheSheetOfTheFrames) {
  struct Case {
    int width;
    int height;
  };
  static const Case kCases[] = {{24, 16}, {320, 320}, {642, 2}, {700, 333}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<Picture> frames;
    for (int f = 0; f < 2; ++f) {
      Picture frame = makePicture(c.width, c.height, 0);
      for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        // The cast wraps modulo 256, giving a pattern in which neighbouring bytes differ. The two
        // frames differ by 50 at every byte, so swapping them would show.
        frame.pixels[i] = static_cast<std::uint8_t>(i * 7 + f * 50);
      }
      frames.push_back(frame);
    }
    const std::vector<double> times = {0.25, 1.0};
    const SheetLayout layout = computeSheetLayout(1, c.width, c.height);
    std::vector<Picture> thumbnails;
    for (const Picture& frame : frames) {
      thumbnails.push_back(shrinkToThumbnail(frame));
      EXPECT_EQ(thumbnails.back().width, layout.thumbnailWidth);
      EXPECT_EQ(thumbnails.back().height, layout.thumbnailHeight);
    }
    // The first two cases have factor 1, where the thumbnail must be an exact copy; 642 and 700
    // pixels of width need factor 3.
    if (layout.shrinkFactor == 1) {
      EXPECT_EQ(thumbnails[0].pixels, frames[0].pixels);
    }
    EXPECT_EQ(makeContactSheet(thumbnails, times).pixels, makeContactSheet(frames, times).pixels);
  }
}

// No frames is valid input and gives a picture without pixels, not a sheet made of a bare margin.
TEST(ContactSheet, NoFramesGiveAnEmptySheet) {
  const Picture sheet = makeContactSheet({}, {});
  EXPECT_EQ(sheet.width, 0);
  EXPECT_TRUE(sheet.pixels.empty());
}

}  // namespace
