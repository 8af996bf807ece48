#pragma once

// GLUT callbacks. They change appState and call single operations.
void onDisplay();
void drawScene();
void onIdle();
void onMouse(int button, int state, int x, int y);
void onMotion(int x, int y);
void onKeyboard(unsigned char key, int x, int y);
void onSizeMenu(int value);
void onMainMenu(int value);

// Registers display, mouse, motion, keyboard and idle, in this order.
void registerCallbacks();
