/*
 * Resolves GL entry points by name, tests for extensions and prints GL errors for the rest of the
 * renderer. Lookups go through one replaceable query, GLX by default, so a different query has to
 * be set before the entry points are resolved.
 */
#include "render/extensions.h"

#include <cstdio>
#include <cstring>

// Last: the GLX header defines macros (None, Bool, Status) that would leak
// into the headers above.
#include <GL/glx.h>

ExtensionTable ext;

static void (*queryGlxProc(const char* name))() {
  return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}

// The viewer runs under GLX; an offscreen context points this at EGL.
static ProcAddressQuery procAddressQuery = &queryGlxProc;

void setProcAddressQuery(ProcAddressQuery query) { procAddressQuery = query; }

// A non-null result does not prove support, since GLX may return an address for a name the driver
// does not implement.
void* lookupProcAddress(const char* name) {
  if (procAddressQuery == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(procAddressQuery(name));
}

bool isExtensionSupported(const char* name) {
  if (name == nullptr || name[0] == '\0' || std::strchr(name, ' ') != nullptr) return false;
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (all == nullptr) return false;
  const std::size_t length = std::strlen(name);
  // A bare substring match is not enough: GL_EXT_texture also occurs inside GL_EXT_texture3D,
  // where the character after the match is '3', so the search goes on.
  for (const char* found = std::strstr(all, name); found != nullptr;
       found = std::strstr(found + length, name)) {
    const bool startsToken = found == all || found[-1] == ' ';
    const char after = found[length];
    if (startsToken && (after == ' ' || after == '\0')) return true;
  }
  return false;
}

void reportGlError() {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  const GLubyte* text = gluErrorString(error);
  if (text != nullptr) {
    std::fprintf(stderr, "OpenGL error: %s\n", reinterpret_cast<const char*>(text));
  } else {
    std::fprintf(stderr, "OpenGL error: 0x%04X\n", static_cast<unsigned>(error));
  }
}
