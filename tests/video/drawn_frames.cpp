#include "tests/video/drawn_frames.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr double kLightStep = 3.0;    // pixels a frame
constexpr double kRampTop = 200.0;    // red and green at the far edge, before the light
constexpr double kLightTop = 55.0;    // what the light adds to red and green at its centre
constexpr double kBlueStart = 180.0;  // blue of frame 0 away from the light
constexpr double kBlueStep = 20.0;    // the darkening a frame
constexpr int kBlueSteps = 7;         // frames before blue starts again: it stays >= 60
constexpr double kBlueLight = 60.0;   // what the light adds to blue at its centre

}  // namespace

std::vector<std::uint8_t> drawFrame(int index, int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * kDrawnFrameChannels);
  const double centreX = width / 4.0 + kLightStep * index;
  const double centreY = height / 2.0;
  const double radius = height / 4.0;
  const double blue = kBlueStart - kBlueStep * (index % kBlueSteps);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = x - centreX;
      const double dy = y - centreY;
      const double light = std::exp(-(dx * dx + dy * dy) / (2.0 * radius * radius));
      std::uint8_t* pixel =
          rgb.data() + (static_cast<std::size_t>(y) * width + x) * kDrawnFrameChannels;
      pixel[0] = static_cast<std::uint8_t>(std::lround(kRampTop * x / (width - 1) + kLightTop * light));
      pixel[1] = static_cast<std::uint8_t>(std::lround(kRampTop * y / (height - 1) + kLightTop * light));
      pixel[2] = static_cast<std::uint8_t>(std::lround(blue + kBlueLight * light));
    }
  }
  return rgb;
}
