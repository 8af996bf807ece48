/*
 * Drives the viewer's renderer without a window. startRenderSession has to succeed before the
 * other calls; applyViewSettings then sets the view, drawStillFrame draws a chosen t or
 * drawViewerFrame the current state, and readFramePicture fetches the pixels. The settings live in
 * the shared appState, so they carry over from frame to frame until changed.
 */
#include "tools/render/render_session.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "app/callbacks.h"
#include "app/startup.h"
#include "app/state.h"
#include "morph/frame.h"
#include "patch/level.h"
#include "render/atlas.h"
#include "render/extensions.h"
#include "render/gl.h"
#include "render/renderer.h"

bool startRenderSession(int width, int height, OffscreenContext& context, std::string& error) {
  if (!makeOffscreenContext(width, height, context, error)) return false;
  initRenderer();
  setFixedGlState();
  return true;
}

void applyViewSettings(const RenderOptions& options) {
  if (options.level != kLevelNotGiven) selectDisplayLevel(options.level);
  if (options.textureSize != appState.textureSize) selectAtlasSize(options.textureSize);
  appState.normalMapping = options.normalMapping;
  appState.showPath = options.showPath;
  appState.interpolationMode = options.interpolationMode;
  appState.rotationY = options.rotationY;
  appState.rotationX = options.rotationX;
  appState.lightAngle = options.lightAngle;
  appState.rotateLight = 0;
  // Comes after the assignments because the idle step places the light from the angle stored
  // above.
  onIdle();
}

void selectDisplayLevel(int level) {
  appState.displayLevel = level;
  for (Patch& patch : appState.patches) selectLevel(patch, level);
}

void selectAtlasSize(int textureSize) {
  const int sizeIndex = findAtlasSizeIndex(textureSize);
  // A size that is not in the table leaves the atlas as it is.
  if (sizeIndex != kNoAtlasSize) onSizeMenu(kSizeMenuValues[sizeIndex]);
}

void drawViewerFrame() {
  onDisplay();
  glFinish();
}

void drawStillFrame(double t) {
  // The frame blends the atlas for the t it draws, running morph or not.
  appState.morphT = t;
  appState.morphing = 0;
  drawViewerFrame();
}

void startMorph() { onMainMenu(kMenuStartMorph); }

double nextFrameMorphParameter() {
  return appState.morphT < kMorphEnd ? appState.morphT : kMorphEnd;
}

void readFramePicture(int width, int height, Picture& picture) {
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                        kPictureChannels);
  // Rows must be packed without padding: GL's default alignment of 4 would stretch a 5-pixel row
  // from 15 bytes to 16 and overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, picture.pixels.data());
  // GL gives the bottom row first; swap rows in place to put the top first.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * kPictureChannels;
  std::uint8_t* pixels = picture.pixels.data();
  // With height 5, rows 0 and 4 are swapped, then 1 and 3; the middle row stays where it is.
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + top * rowBytes, pixels + (top + 1) * rowBytes,
                     pixels + bottom * rowBytes);
  }
}
