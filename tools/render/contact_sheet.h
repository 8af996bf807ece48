#pragma once

#include <string>
#include <vector>

#include "tools/render/picture.h"

// Contact sheet: every frame as a thumbnail in a grid of columns
// ceil(sqrt(n)) wide, frames left to right and top to bottom in drawing
// order, each with the label "t=<t>" (formatMorphParameter) in black on the
// white strip below it. Frames wider or taller than kSheetCellMaxEdge are
// shrunk by the smallest whole factor that fits, averaging each square of
// pixels.
constexpr int kSheetCellMaxEdge = 320;
constexpr int kSheetMargin = 8;     // white pixels around and between cells
constexpr int kSheetLabelScale = 3; // font pixels per label pixel
constexpr int kSheetLabelGap = 4;   // pixels between a thumbnail and its label

// Where everything of a sheet lies, in pixels, y from the top.
struct SheetLayout {
  int columns = 0;
  int rows = 0;
  int shrinkFactor = 1;     // frame pixels per thumbnail pixel along each axis
  int thumbnailWidth = 0;
  int thumbnailHeight = 0;
  int cellWidth = 0;        // thumbnail (or the widest label) plus margin
  int cellHeight = 0;       // thumbnail, gap, label and margin
  int sheetWidth = 0;
  int sheetHeight = 0;
};

// Layout of `frameCount` frames of frameWidth by frameHeight pixels.
SheetLayout computeSheetLayout(int frameCount, int frameWidth, int frameHeight);

// Top-left corner of frame `frameIndex`'s thumbnail and of its label.
void locateThumbnail(const SheetLayout& layout, int frameIndex, int& x, int& y);
void locateLabel(const SheetLayout& layout, int frameIndex, int& x, int& y);

// The label text of a frame drawn at t.
std::string makeFrameLabel(double t);

// `frame` as its thumbnail on a sheet: shrunk as computeSheetLayout shrinks
// it, or an unchanged copy when it fits a cell already. A sheet made from
// the thumbnails is the sheet of the frames, so a caller can keep only the
// thumbnails while it draws.
Picture shrinkToThumbnail(const Picture& frame);

// The sheet of `frames` (all of one size) labelled with `times` (one per
// frame). An empty frame list gives an empty picture.
Picture makeContactSheet(const std::vector<Picture>& frames, const std::vector<double>& times);
