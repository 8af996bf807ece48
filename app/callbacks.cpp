/*
 * Turns GLUT events into changes of the shared appState and into redraws. Mouse, keyboard and menu
 * handlers write their result there, and the next display pass reads it through drawScene and
 * renderFrame. The idle handler places the light and asks for a redisplay on each call, which
 * keeps the animation running without input. Changing the atlas size also reloads the normal maps
 * and recomputes the tile coordinates, since the two have to agree.
 */
#include "app/callbacks.h"

#include <GL/freeglut.h>

#include <cmath>

#include "app/state.h"
#include "core/fatal.h"
#include "app/frame.h"
#include "patch/level.h"
#include "render/atlas.h"
#include "render/gl.h"

namespace {

constexpr int kQuitExitCode = 0;
constexpr int kFlagOn = 1;

// Works for flags that hold 0 or 1: 1 - 0 gives 1 and 1 - 1 gives 0. A flag of 2 would become -1,
// which still tests as true.
int toggle(int flag) { return kFlagOn - flag; }

InterpolationMode toggle(InterpolationMode mode) {
  return mode == InterpolationMode::kLinear ? InterpolationMode::kBezier
                                            : InterpolationMode::kLinear;
}

void selectDisplayLevelOnEveryPatch() {
  for (Patch& patch : appState.scene.patches) selectLevel(patch, appState.displayLevel);
}

[[noreturn]] void quitProgram() {
  // Has to come first, because endProgram does not return.
  releaseNormalMaps();
  endProgram(kQuitExitCode);
}

}  // namespace

void onDisplay() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  drawScene();
  if (appState.windowId != kNoWindow) glutSwapBuffers();
}

void drawScene() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glRotatef(appState.rotationY, 0.0f, 1.0f, 0.0f);
  // OpenGL multiplies on the right, so a vertex is turned about X first and about Y second.
  glRotatef(appState.rotationX, 1.0f, 0.0f, 0.0f);
  if (!appState.normalMapping) {
    glEnable(GL_LIGHTING);
    // GL transforms the position by the model-view matrix current at this call, so the light turns
    // with the model. Its fourth component is 0, which makes it a direction.
    glLightfv(GL_LIGHT0, GL_POSITION, appState.lightPosition);
  }
  renderFrame();
  // The pop must act on the stack that was pushed, whatever matrix mode renderFrame leaves
  // selected.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void onIdle() {
  const double angle = appState.lightAngle;
  const double x = kLightRadius * std::sin(angle);
  const double z = kLightRadius * std::cos(angle);
  appState.lightVector = Vec3d{x, 0.0, z};
  appState.lightPosition[0] = static_cast<float>(x);
  appState.lightPosition[1] = 0.0f;
  appState.lightPosition[2] = static_cast<float>(z);

  if (appState.rotateLight) {
    appState.lightAngle += kLightStep;
    // Counting from 0 in steps of 0.1, the angle reaches about 6.2, and the next step to 6.3
    // passes the bound and restarts at 0: 63 positions a turn.
    if (appState.lightAngle > kLightAngleWrap) appState.lightAngle = 0.0;
  }
  requestRedisplay();
}

void onMouse(int button, int state, int x, int y) {
  if (button != GLUT_LEFT_BUTTON) return;
  if (state == GLUT_DOWN) {
    appState.dragging = 1;
    appState.lastMouseX = x;
    appState.lastMouseY = y;
  } else if (state == GLUT_UP) {
    appState.dragging = 0;
  }
}

void onMotion(int x, int y) {
  if (!appState.dragging) return;
  const int dx = x - appState.lastMouseX;
  const int dy = y - appState.lastMouseY;
  // Storing the position makes the next move relative to this one: from (100, 100) to (110, 95)
  // adds 10 degrees to rotationY and -5 to rotationX.
  appState.lastMouseX = x;
  appState.lastMouseY = y;
  appState.rotationY += static_cast<float>(dx);
  appState.rotationX += static_cast<float>(dy);
  requestRedisplay();
}

void onKeyboard(unsigned char key, int, int) {
  switch (key) {
    case kKeyQuit:
      quitProgram();
    case kKeyFiner:
      if (appState.displayLevel < appState.scene.maxLevel) ++appState.displayLevel;
      selectDisplayLevelOnEveryPatch();
      break;
    case kKeyCoarser:
      if (appState.displayLevel > 0) --appState.displayLevel;
      selectDisplayLevelOnEveryPatch();
      break;
    default:
      break;
  }
}

void onSizeMenu(int value) {
  // The position in kSizeMenuValues doubles as the index into kAtlasSizes, so both tables must
  // keep the same order. An unknown value changes nothing.
  for (int sizeIndex = 0; sizeIndex < kAtlasSizeCount; ++sizeIndex) {
    if (kSizeMenuValues[sizeIndex] != value) continue;
    appState.textureSize = kAtlasSizes[sizeIndex].textureSize;
    appState.tileInterior = kAtlasSizes[sizeIndex].tileInterior;
    releaseNormalMaps();
    loadNormalMaps(sizeIndex, appState.morphT);
    updateAllTileCoords(appState.scene.patches, appState.scene.maxLevel, appState.textureSize,
                        appState.tileInterior);
    requestRedisplay();
    return;
  }
}

void onMainMenu(int value) {
  switch (value) {
    case kMenuNormalMapping:
      appState.normalMapping = toggle(appState.normalMapping);
      break;
    case kMenuStartMorph:
      appState.morphT = 0.0;
      appState.morphing = 1;
      break;
    case kMenuStopMorph:
      // Leaves morphT alone, so the shape freezes where it is; starting again goes back to 0.
      appState.morphing = 0;
      break;
    case kMenuRotateLight:
      appState.rotateLight = toggle(appState.rotateLight);
      break;
    case kMenuShowPath:
      appState.showPath = toggle(appState.showPath);
      break;
    case kMenuInterpolation:
      appState.interpolationMode = toggle(appState.interpolationMode);
      break;
    case kMenuQuit:
      quitProgram();
    default:
      break;
  }
  requestRedisplay();
}

void requestRedisplay() {
  ++appState.redisplayRequests;
  if (appState.windowId != kNoWindow) glutPostRedisplay();
}

// GLUT ties these callbacks to the current window, so one must exist before the call.
void registerCallbacks() {
  glutDisplayFunc(onDisplay);
  glutMouseFunc(onMouse);
  glutMotionFunc(onMotion);
  glutKeyboardFunc(onKeyboard);
  glutIdleFunc(onIdle);
}
