#pragma once

// Values of the main menu's entries.
constexpr int kMenuNormalMapping = 101;
constexpr int kMenuStartMorph = 102;
constexpr int kMenuStopMorph = 103;
constexpr int kMenuRotateLight = 104;
constexpr int kMenuShowPath = 105;
constexpr int kMenuInterpolation = 106;
constexpr int kMenuQuit = 666;

// Values of the normal-map size submenu's entries.
constexpr int kSizeMenu1024 = 201;
constexpr int kSizeMenu512 = 202;
constexpr int kSizeMenu256 = 203;
// The size entry of each atlas size index (render/atlas.h): 1024, 512, 256.
constexpr int kSizeMenuValues[] = {kSizeMenu1024, kSizeMenu512, kSizeMenu256};

// Keys; only these lower-case characters act.
constexpr unsigned char kKeyQuit = 'q';
constexpr unsigned char kKeyFiner = 'z';
constexpr unsigned char kKeyCoarser = 'x';

// The light circles the Y axis at this distance, by kLightStep radians per
// idle call while it rotates, and goes back to angle 0 once the angle
// exceeds kLightAngleWrap (a fixed bound slightly above 2 pi).
constexpr double kLightRadius = 100.0;
constexpr double kLightStep = 0.1;
constexpr double kLightAngleWrap = 6.283184;

// GLUT callbacks. They change appState and call single operations.

// Clears colour and depth, draws the scene and swaps the buffers (the swap
// only when the viewer window exists).
void onDisplay();
// Pushes the model-view matrix, rotates by rotationY about Y then rotationX
// about X, lights with light 0 when normal mapping is off, renders the
// frame and pops the matrix.
void drawScene();
// Places the light at its current angle, advances the angle while the light
// rotates and requests a redisplay, every call.
void onIdle();
// Left button only: a press starts a drag at (x, y), a release ends it.
void onMouse(int button, int state, int x, int y);
// During a drag: one degree per pixel, x moved turns about Y, y about X.
void onMotion(int x, int y);
// 'z' finer, 'x' coarser (within 0 .. maxLevel, then selectLevel on every
// patch), 'q' releases the normal maps and ends the program with code 0.
void onKeyboard(unsigned char key, int x, int y);
// 201, 202, 203: switch the atlas to 1024, 512 or 256 texels and reload it.
void onSizeMenu(int value);
// 101 .. 106 change flags or the morph; 666 quits like 'q'.
void onMainMenu(int value);

// Counts the request in appState.redisplayRequests and, when the viewer
// window exists, asks GLUT to redraw it.
void requestRedisplay();

// Registers display, mouse, motion, keyboard and idle, in this order.
void registerCallbacks();
