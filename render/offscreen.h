#pragma once

#include <string>

// A GL 4.5 compatibility context on an EGL pbuffer of Mesa's surfaceless
// platform: no window system, no display. Also points the renderer's
// entry-point query at eglGetProcAddress.
struct OffscreenContext {
  void* display = nullptr;
  void* surface = nullptr;
  void* context = nullptr;
  int width = 0;
  int height = 0;
};

// Creates and makes current a context with RGBA8, depth 24 and a
// width by height pbuffer. Returns false with a message on failure.
bool makeOffscreenContext(int width, int height, OffscreenContext& out, std::string& error);
void releaseOffscreenContext(OffscreenContext& context);
