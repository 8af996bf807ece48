#pragma once

#include <string>

#include "render/gl.h"

// Extension entry points, resolved once by initRenderer. Where the driver
// lacks GL_NV_register_combiners the combiner entries point at the
// project's own implementation (render/combiner_fallback.h), so the code
// that calls them reads the same either way.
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

// Texture names made once by initRenderer and never deleted.
extern GLuint normalMapTexture; // 2D atlas, texture unit 0
extern GLuint cubeMapTexture;   // normalization cube map, texture unit 1

// Resolves a GL entry point by name through the platform's query
// (glXGetProcAddressARB, or eglGetProcAddress for an offscreen context).
using ProcAddressQuery = void (*(*)(const char* name))();
void setProcAddressQuery(ProcAddressQuery query);
void* lookupProcAddress(const char* name);

// True when the current context's extension string holds `name` as a whole
// token, like glutExtensionSupported.
bool isExtensionSupported(const char* name);

// Ends the program with the message of the first required extension that
// is neither offered by the driver nor, for the register combiners,
// provided by the fallback.
void checkExtensions();

// Checks the extensions, resolves the entry points, sets the initial state,
// builds the atlas and the cube map and loads the start-up combiner
// programme. Needs a current GL context.
void initRenderer();

// Reads one pending GL error and reports it as "OpenGL error: %s".
void reportGlError();
