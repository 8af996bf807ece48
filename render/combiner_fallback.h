#pragma once

#include <string>

#include "render/combiner_state.h"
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
// extension's defaults (combiners disabled). Needs the current context; the
// programs it built before in that context are deleted.
void installCombinerFallback(ExtensionTable& table);

// Number of fragment programs compiled since the fallback was installed.
// A program is compiled once per distinct combiner state (stages past the
// active count and constant colours aside) and texture-enable set.
int combinerCompileCount();

// The first error an illegal combiner call met since the last call of this
// function (GL_INVALID_ENUM, GL_INVALID_VALUE or GL_INVALID_OPERATION), or
// GL_NO_ERROR; clears it. Illegal calls change no state and raise nothing
// into GL.
GLenum takeCombinerError();

// The combiner state as recorded from the calls so far.
const CombinerState& recordedCombinerState();

// The compiler's or linker's message of the last program that failed to
// build; empty while every build succeeded. Such a state draws with
// fixed-function texturing.
const std::string& combinerBuildError();
