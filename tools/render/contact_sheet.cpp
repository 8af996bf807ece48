/*
 * Arranges equally large frames in a nearly square grid, each shrunk by a whole factor, with its
 * morph parameter written underneath. computeSheetLayout fixes all sizes first; the locate
 * functions turn a frame's index into a position from that layout, and the drawing then writes
 * into a sheet already allocated at the full size. A single thumbnail goes through the same layout
 * and averaging, without margins or label.
 */
#include "tools/render/contact_sheet.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "tools/render/label_font.h"
#include "tools/render/output_names.h"

namespace {

constexpr std::uint8_t kSheetBackground = 255;
constexpr std::uint8_t kLabelInk = 0;
constexpr const char* kLabelPrefix = "t=";
// The widest label formatMorphParameter can give for t in 0..1.
constexpr const char* kWidestLabel = "t=0.0000";

// Integer ceiling: 7 over 3 gives (7 + 2) / 3 = 3. It needs a numerator that is not negative and a
// positive denominator.
int divideRoundingUp(int numerator, int denominator) {
  return (numerator + denominator - 1) / denominator;
}

// Averages each shrinkFactor by shrinkFactor square of `frame` into one
// pixel of the thumbnail at (x, y) of `sheet`; a partial square at the
// right or bottom edge averages the pixels it has.
void drawThumbnail(Picture& sheet, const Picture& frame, const SheetLayout& layout, int x, int y) {
  const int factor = layout.shrinkFactor;
  for (int ty = 0; ty < layout.thumbnailHeight; ++ty) {
    for (int tx = 0; tx < layout.thumbnailWidth; ++tx) {
      int sums[kPictureChannels] = {0, 0, 0};
      int count = 0;
      // The frame's own limits cut off a partial square. As thumbnail sizes are rounded up, each
      // square still has at least one pixel, so `count` is not 0 below: 10 columns at factor 4
      // make 3 thumbnail columns, the last averaging 2.
      for (int fy = ty * factor; fy < (ty + 1) * factor && fy < frame.height; ++fy) {
        for (int fx = tx * factor; fx < (tx + 1) * factor && fx < frame.width; ++fx) {
          std::size_t at = (static_cast<std::size_t>(fy) * frame.width + fx) * kPictureChannels;
          for (int channel = 0; channel < kPictureChannels; ++channel) {
            sums[channel] += frame.pixels[at + channel];
          }
          ++count;
        }
      }
      std::size_t out =
          (static_cast<std::size_t>(y + ty) * sheet.width + (x + tx)) * kPictureChannels;
      for (int channel = 0; channel < kPictureChannels; ++channel) {
        // Adding half the count rounds to the nearest value: a sum of 7 over 4 pixels gives 9 / 4
        // = 2, where plain division would give 1.
        sheet.pixels[out + channel] = static_cast<std::uint8_t>((sums[channel] + count / 2) / count);
      }
    }
  }
}

}  // namespace

SheetLayout computeSheetLayout(int frameCount, int frameWidth, int frameHeight) {
  SheetLayout layout;
  // Without this return, a frame count of 0 would give 0 columns and a division by zero in the
  // next step.
  if (frameCount <= 0 || frameWidth <= 0 || frameHeight <= 0) return layout;
  // Five frames give a root of about 2.24, hence 3 columns and 2 rows, with the last cell left
  // empty.
  layout.columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(frameCount))));
  layout.rows = divideRoundingUp(frameCount, layout.columns);
  const int largestEdge = frameWidth > frameHeight ? frameWidth : frameHeight;
  // One factor for both directions keeps the proportions. An edge of at most kSheetCellMaxEdge
  // gives 1, so small frames are not enlarged.
  layout.shrinkFactor = divideRoundingUp(largestEdge, kSheetCellMaxEdge);
  layout.thumbnailWidth = divideRoundingUp(frameWidth, layout.shrinkFactor);
  layout.thumbnailHeight = divideRoundingUp(frameHeight, layout.shrinkFactor);
  const int labelWidth = computeLabelWidth(kWidestLabel, kSheetLabelScale);
  // A cell is at least as wide as the widest label, so the labels of narrow frames do not run into
  // each other. It includes the margin after it, which is why the sheet adds just one more in
  // front.
  layout.cellWidth =
      (layout.thumbnailWidth > labelWidth ? layout.thumbnailWidth : labelWidth) + kSheetMargin;
  layout.cellHeight =
      layout.thumbnailHeight + kSheetLabelGap + kGlyphHeight * kSheetLabelScale + kSheetMargin;
  layout.sheetWidth = kSheetMargin + layout.columns * layout.cellWidth;
  layout.sheetHeight = kSheetMargin + layout.rows * layout.cellHeight;
  return layout;
}

// Fills row by row: with 3 columns, frame 4 lands in column 1 of row 1, both counted from 0. The
// layout must have at least one column.
void locateThumbnail(const SheetLayout& layout, int frameIndex, int& x, int& y) {
  x = kSheetMargin + (frameIndex % layout.columns) * layout.cellWidth;
  y = kSheetMargin + (frameIndex / layout.columns) * layout.cellHeight;
}

void locateLabel(const SheetLayout& layout, int frameIndex, int& x, int& y) {
  locateThumbnail(layout, frameIndex, x, y);
  y += layout.thumbnailHeight + kSheetLabelGap;
}

std::string makeFrameLabel(double t) { return kLabelPrefix + formatMorphParameter(t); }

Picture shrinkToThumbnail(const Picture& frame) {
  // The shrink factor depends on the frame's size and not on the count, so this thumbnail matches
  // the one a whole sheet would show.
  const SheetLayout layout = computeSheetLayout(1, frame.width, frame.height);
  Picture thumbnail = makePicture(layout.thumbnailWidth, layout.thumbnailHeight, 0);
  drawThumbnail(thumbnail, frame, layout, 0, 0);
  return thumbnail;
}

Picture makeContactSheet(const std::vector<Picture>& frames, const std::vector<double>& times) {
  // `times` is indexed along with `frames` below, so both must have the same length; the assert
  // checks this only in builds without NDEBUG.
  assert(frames.size() == times.size() && "one morph parameter per frame");
  if (frames.empty()) return Picture{};
  const SheetLayout layout = computeSheetLayout(static_cast<int>(frames.size()),
                                                frames.front().width, frames.front().height);
  Picture sheet = makePicture(layout.sheetWidth, layout.sheetHeight, kSheetBackground);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    assert(frames[i].width == frames.front().width && frames[i].height == frames.front().height &&
           "every frame of a sheet has the same size");
    int x = 0;
    int y = 0;
    locateThumbnail(layout, static_cast<int>(i), x, y);
    drawThumbnail(sheet, frames[i], layout, x, y);
    locateLabel(layout, static_cast<int>(i), x, y);
    drawLabel(sheet, x, y, makeFrameLabel(times[i]), kSheetLabelScale, kLabelInk);
  }
  return sheet;
}
