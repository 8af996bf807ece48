#pragma once

// The renderer set-up, on top of the rest of render/: the check of the
// three extensions normal mapping needs, the resolution of their entry
// points (from the driver or the combiner fallback) and initRenderer, which
// brings a fresh context to the state the viewer draws in and fills the
// renderer's record (render/renderer_state.h).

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

// Fills `ext` (render/extensions.h) by name through the entry-point query:
// the two multitexture entries, and the five combiner entries with the
// enable hooks from the driver when it advertises GL_NV_register_combiners
// and resolves all five, else from the fallback. A name that resolves to
// nothing is never stored for a call: a missing multitexture entry ends the
// program with the multitexture message, missing combiner entries without
// a fallback with the combiner message. initRenderer calls it; tests that
// need the table without the rest of the set-up call it directly.
void resolveEntryPoints();

// Checks the extensions, resolves the entry points, sets the initial GL
// state, makes the two texture names of
// `renderer`, builds the 256-texel atlas and the cube map and loads the
// start-up combiner programme. Needs a current GL context.
void initRenderer();
