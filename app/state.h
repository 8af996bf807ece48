#pragma once

#include "core/vec3d.h"
#include "patch/evaluate.h"
#include "patch/patch.h"
#include "render/patch_draw.h"
#include "scene/atlas_size.h"
#include "scene/place.h"
#include "scene/scene.h"

// Start-up values that the size menu and the start-up lines refer to.
constexpr int kDefaultDisplayLevel = 4;
constexpr int kDefaultTextureSize = kAtlasSizes[kStartupAtlasSizeIndex].textureSize;
constexpr int kDefaultTileInterior = kAtlasSizes[kStartupAtlasSizeIndex].tileInterior;

// GLUT numbers windows from 1; 0 stands for none.
constexpr int kNoWindow = 0;

// The one program-wide state record. GLUT callbacks carry no context, so
// every part of the program reaches the single instance `appState`.
struct AppState {
  // The scene, filled once by loadScene; its patches also carry the tile
  // coordinates and the display level the viewer draws them with.
  Scene scene;

  // View and drawing settings.
  int displayLevel = kDefaultDisplayLevel;
  int normalMapping = 1;
  int textureSize = kDefaultTextureSize;   // atlas edge in texels: 256, 512 or 1024
  int tileInterior = kDefaultTileInterior; // textureSize / 8 - 2
  float rotationY = 0.0f;                  // degrees
  float rotationX = 0.0f;                  // degrees
  int dragging = 0;
  int lastMouseX = 0;
  int lastMouseY = 0;

  // Light 0.
  float lightPosition[4] = {0.0f, 0.0f, 100.0f, 0.0f};
  float lightAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float lightDiffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float lightSpecular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  double lightAngle = 0.0;                 // radians about the Y axis
  Vec3d lightVector{0.0, 0.0, 100.0};      // lightPosition in doubles

  // Animation.
  double morphT = 0.0;
  int morphing = 0;
  int rotateLight = 0;
  int showPath = 0;
  InterpolationMode interpolationMode = InterpolationMode::kLinear;
  DoubleArray frameWeights;

  // 1 submits a normal-mapped patch's geometry a second time after
  // secondPassState, as the two-pass drawing did. That drawing cannot change
  // a pixel (see drawPatch), so it stays off; tests turn it on to compare.
  int submitSecondPass = 0;

  // 1 sends each patch in immediate mode (glArrayElement per corner), the
  // reference the array drawing is compared with; 0 draws the same corner
  // values from one float array with glDrawArrays, which is much faster.
  int immediateSubmission = 0;

  // Scratch storage of the per-frame drawing, reused from patch to patch
  // and frame to frame so that drawing allocates nothing once warm.
  PatchArrays drawArrays;
  Vec3dArray controlPositions;             // control vertices of the current frame
  Vec3dArray pathPoints;                   // route of the control vertex drawPath draws

  // The GLUT window, kNoWindow until the viewer has created it. Without a
  // window (tests that drive the callbacks in an offscreen context) redisplay
  // requests are only counted and buffers are not swapped.
  int windowId = kNoWindow;
  int redisplayRequests = 0;               // redisplays asked for by the callbacks
};

extern AppState appState;

// The drawing settings of `state` for render/'s patch drawing.
PatchDrawSettings makePatchDrawSettings(const AppState& state);

// Puts the light at its start: angle 0 and lightVector at lightPosition.
void resetLight(AppState& state);
