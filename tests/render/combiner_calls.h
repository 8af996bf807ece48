#pragma once

#include <vector>

#include "render/gl.h"

// Register-combiner calls as data, so that one list can be issued to the
// fallback, run through a model of the combiners or compared with what
// the renderer issues.

enum class CallKind { count, colorSumClamp, constant0, constant1, input, output, finalInput };

struct Call {
  CallKind kind;
  GLenum args[10];  // the call's arguments after the parameter name, in order
  float color[4];   // constant colours
};

Call count(int n);
Call clampSum(bool on);
Call constant0(float r, float g, float b, float a);
Call constant1(float r, float g, float b, float a);
Call in(GLenum stage, GLenum portion, GLenum variable, GLenum reg, GLenum mapping, GLenum usage);
Call out(GLenum stage, GLenum portion, GLenum ab, GLenum cd, GLenum sum, GLenum scale, GLenum bias,
         GLboolean abDot, GLboolean cdDot, GLboolean mux);
Call fin(GLenum variable, GLenum reg, GLenum mapping, GLenum usage);

// The renderer's two programmes, written out from their description in the
// order setUpCombiners issues them (without the final enable): programme
// 2, the pass programme, and programme 1, the start-up programme.
std::vector<Call> makePassProgramme();
std::vector<Call> makeStartProgramme();
