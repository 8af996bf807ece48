/*
 * Sets up a desktop GL context that draws into an EGL pbuffer, without a window system.
 * makeOffscreenContext goes from display to configuration, surface and context, stopping with a
 * message at the first step that fails, and fills `out` only once the context is current.
 * releaseOffscreenContext takes the same handles back.
 */
#include "render/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "render/extensions.h"

namespace {

using ProcFn = void (*)();

ProcFn queryEglProc(const char* name) { return eglGetProcAddress(name); }

EGLDisplay openSurfacelessDisplay() {
  // This is a client extension function, so it can be looked up before any display exists.
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) return EGL_NO_DISPLAY;
  return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

}  // namespace

bool makeOffscreenContext(int width, int height, OffscreenContext& out, std::string& error) {
  EGLDisplay display = openSurfacelessDisplay();
  if (display == EGL_NO_DISPLAY) {
    error = "offscreen: no EGL surfaceless display (Mesa's EGL is needed)";
    return false;
  }
  if (!eglInitialize(display, nullptr, nullptr)) {
    error = "offscreen: eglInitialize failed";
    return false;
  }
  // EGL creates OpenGL ES contexts by default, so the API must be chosen before eglCreateContext.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = "offscreen: desktop OpenGL is not available through EGL";
    return false;
  }
  const EGLint configAttributes[] = {
      EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
      EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
      EGL_DEPTH_SIZE, 24, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  // eglChooseConfig succeeds even when nothing matches, so the count has to be tested as well. The
  // sizes requested are minimums.
  if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
    error = "offscreen: no RGBA8 + depth pbuffer configuration";
    return false;
  }
  const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
  if (surface == EGL_NO_SURFACE) {
    error = "offscreen: cannot create a " + std::to_string(width) + "x" +
            std::to_string(height) + " pbuffer";
    return false;
  }
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) {
    error = "offscreen: cannot create or bind a GL context";
    return false;
  }
  // From here on lookupProcAddress asks EGL, so entry points must be resolved after this call.
  setProcAddressQuery(&queryEglProc);
  out.display = display;
  out.surface = surface;
  out.context = context;
  out.width = width;
  out.height = height;
  return true;
}

// Unbinds first, because EGL puts off destroying a context or surface that is still current.
// Resetting the struct makes a second call return at once.
void releaseOffscreenContext(OffscreenContext& context) {
  if (context.display == nullptr) return;
  eglMakeCurrent(context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context.context != nullptr) eglDestroyContext(context.display, context.context);
  if (context.surface != nullptr) eglDestroySurface(context.display, context.surface);
  context = OffscreenContext{};
}
