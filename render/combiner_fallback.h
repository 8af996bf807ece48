#pragma once

#include "render/extensions.h"

// The project's own GL_NV_register_combiners for drivers without it: it
// records the whole combiner state (with the extension's defaults for
// everything never set) and draws with a GLSL fragment program generated
// from that state, cached by state. Vertex processing stays fixed-function.

// True when the current context can run the fallback (GLSL fragment
// programs) and the fallback has not been switched off.
bool isCombinerFallbackAvailable();

// Lets tests switch the fallback off to see the missing-extension path.
void setCombinerFallbackAllowed(bool allowed);

// Points the combiner entries of `table` (and the enable, disable, query
// and pre-draw hooks) at the fallback, and resets its state to the
// extension's defaults.
void installCombinerFallback(ExtensionTable& table);

// Number of fragment programs compiled since the fallback was installed.
int combinerCompileCount();
