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
// token, like glutExtensionSupported. An empty name or one holding a space
// is never supported.
bool isExtensionSupported(const char* name);

// The three extensions normal mapping needs, in the order they are checked,
// each with the line that names it when it is missing.
struct RequiredExtension {
  const char* name;
  const char* missingMessage;
};
constexpr int kRequiredExtensionCount = 3;
extern const RequiredExtension kRequiredExtensions[kRequiredExtensionCount];

// True when the driver offers `name` or, for GL_NV_register_combiners
// only, the fallback can stand in for it.
bool isRequiredExtensionPresent(const char* name);

// The message of the first required extension for which `isPresent` gives
// false, or nullptr when all three are present.
using ExtensionPresence = bool (*)(const char* name);
const char* findMissingExtension(ExtensionPresence isPresent);

// Ends the program with the message of the first required extension that
// is neither offered by the driver nor, for the register combiners,
// provided by the fallback (stderr, exit code 1).
void checkExtensions();

// Fills `ext` by name through the entry-point query: the two multitexture
// entries, and the five combiner entries with the enable hooks from the
// driver when it advertises GL_NV_register_combiners and resolves all five,
// else from the fallback. A name that resolves to nothing is never stored
// for a call: a missing multitexture entry ends the program with the
// multitexture message, missing combiner entries without a fallback with
// the combiner message. initRenderer calls it; tests that need the table
// without the rest of the set-up call it directly.
void resolveEntryPoints();

// Checks the extensions, resolves the entry points, sets the initial state,
// builds the atlas and the cube map and loads the start-up combiner
// programme. Needs a current GL context.
void initRenderer();

// Reads one pending GL error and, if there was one, writes
// "OpenGL error: %s\n" with gluErrorString's text on stderr. One call
// reports at most one error; it never stops the program.
void reportGlError();
