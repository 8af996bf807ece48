#pragma once

#include <cstdint>
#include <vector>

// The frames the clip tests and benchmarks hand the writer: packed RGB,
// three bytes a pixel, rows top first.
constexpr int kDrawnFrameChannels = 3;

// Frame `index` of the drawn clip: red rises to the right, green
// downwards, and a soft round light (a Gaussian of radius height / 4)
// moves right by 3 pixels a frame over a blue that darkens from frame to
// frame and starts again every kBlueSteps frames. Smooth, like a shaded
// surface, with far more than 256 colours.
std::vector<std::uint8_t> drawFrame(int index, int width, int height);
