#pragma once

#include "render/gl.h"

// The bottom of the renderer: the extension entry points, the extension
// test and the error report. Everything else in render/ builds on this;
// this file builds on nothing of the renderer's own.

// Extension entry points, resolved once by the renderer set-up
// (render/renderer.h). Where the driver lacks GL_NV_register_combiners the
// combiner entries point at the project's own implementation
// (render/combiner_fallback.h), so the code that calls them reads the same
// either way.
struct ExtensionTable {
  PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
  PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB = nullptr;
  PFNGLCOMBINERPARAMETERFVNVPROC glCombinerParameterfvNV = nullptr;
  PFNGLCOMBINERPARAMETERINVPROC glCombinerParameteriNV = nullptr;
  PFNGLCOMBINERINPUTNVPROC glCombinerInputNV = nullptr;
  PFNGLCOMBINEROUTPUTNVPROC glCombinerOutputNV = nullptr;
  PFNGLFINALCOMBINERINPUTNVPROC glFinalCombinerInputNV = nullptr;
  // glEnable / glDisable / glIsEnabled of GL_REGISTER_COMBINERS_NV.
  void (*enableRegisterCombiners)() = nullptr;
  void (*disableRegisterCombiners)() = nullptr;
  GLboolean (*isRegisterCombinersEnabled)() = nullptr;
  // Called right before every draw call; makes the combiner state current.
  // Does nothing where the driver has the extension.
  void (*prepareCombinersForDraw)() = nullptr;
  bool combinersEmulated = false;
};

extern ExtensionTable ext;

// Resolves a GL entry point by name through the platform's query
// (glXGetProcAddressARB, or eglGetProcAddress for an offscreen context).
using ProcAddressQuery = void (*(*)(const char* name))();
void setProcAddressQuery(ProcAddressQuery query);
void* lookupProcAddress(const char* name);

// Sets `function` to the entry point `name` (lookupProcAddress) cast to
// its type; false when the name resolves to nothing.
template <typename Function>
bool resolveProcAddress(const char* name, Function& function) {
  function = reinterpret_cast<Function>(lookupProcAddress(name));
  return function != nullptr;
}

// True when the current context's extension string holds `name` as a whole
// token, like glutExtensionSupported. An empty name or one holding a space
// is never supported.
bool isExtensionSupported(const char* name);

// Reads one pending GL error and, if there was one, writes
// "OpenGL error: %s\n" with gluErrorString's text on stderr. One call
// reports at most one error; it never stops the program.
void reportGlError();
