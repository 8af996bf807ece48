/*
 * Builds combiner calls as plain records and strings them into the two programmes. Integer
 * arguments go into args in the order of the matching GL entry point, because code that replays or
 * models a Call reads them back by index; slots left out are zero through aggregate
 * initialisation. In both programmes the general stages leave a colour and an alpha in spare0,
 * which the final inputs then combine with texture-0 alpha.
 */
#include "tests/render/combiner_calls.h"

Call count(int n) { return {CallKind::count, {static_cast<GLenum>(n)}, {}}; }
Call clampSum(bool on) { return {CallKind::colorSumClamp, {on ? 1u : 0u}, {}}; }
Call constant0(float r, float g, float b, float a) { return {CallKind::constant0, {}, {r, g, b, a}}; }
Call constant1(float r, float g, float b, float a) { return {CallKind::constant1, {}, {r, g, b, a}}; }
Call in(GLenum stage, GLenum portion, GLenum variable, GLenum reg, GLenum mapping, GLenum usage) {
  return {CallKind::input, {stage, portion, variable, reg, mapping, usage}, {}};
}
Call out(GLenum stage, GLenum portion, GLenum ab, GLenum cd, GLenum sum, GLenum scale, GLenum bias,
         GLboolean abDot, GLboolean cdDot, GLboolean mux) {
  return {CallKind::output, {stage, portion, ab, cd, sum, scale, bias, abDot, cdDot, mux}, {}};
}
Call fin(GLenum variable, GLenum reg, GLenum mapping, GLenum usage) {
  return {CallKind::finalInput, {variable, reg, mapping, usage}, {}};
}

namespace {

const GLenum C0 = GL_COMBINER0_NV, C1 = GL_COMBINER1_NV;
const GLenum A = GL_VARIABLE_A_NV, B = GL_VARIABLE_B_NV, C = GL_VARIABLE_C_NV,
             D = GL_VARIABLE_D_NV, E = GL_VARIABLE_E_NV, F = GL_VARIABLE_F_NV,
             G = GL_VARIABLE_G_NV;
const GLenum T0 = GL_TEXTURE0_ARB, T1 = GL_TEXTURE1_ARB, S0 = GL_SPARE0_NV, DIS = GL_DISCARD_NV,
             K0 = GL_CONSTANT_COLOR0_NV, EF = GL_E_TIMES_F_NV;
const GLenum UI = GL_UNSIGNED_IDENTITY_NV, UINV = GL_UNSIGNED_INVERT_NV,
             EXN = GL_EXPAND_NORMAL_NV, SID = GL_SIGNED_IDENTITY_NV;

}  // namespace

std::vector<Call> makePassProgramme() {
  return {count(1), constant0(0, 0, 0, 0),
          in(C0, GL_RGB, A, T0, EXN, GL_RGB), in(C0, GL_RGB, B, T1, EXN, GL_RGB),
          out(C0, GL_RGB, S0, DIS, DIS, GL_NONE, GL_NONE, GL_TRUE, GL_FALSE, GL_FALSE),
          in(C0, GL_ALPHA, A, GL_ZERO, UINV, GL_ALPHA), in(C0, GL_ALPHA, B, T1, EXN, GL_BLUE),
          in(C0, GL_ALPHA, C, GL_ZERO, UINV, GL_ALPHA), in(C0, GL_ALPHA, D, T1, EXN, GL_BLUE),
          out(C0, GL_ALPHA, DIS, DIS, S0, GL_SCALE_BY_FOUR_NV, GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE),
          fin(A, S0, UI, GL_ALPHA), fin(B, EF, UI, GL_RGB), fin(C, GL_ZERO, UI, GL_RGB),
          fin(D, K0, UI, GL_RGB), fin(E, T0, UI, GL_ALPHA), fin(F, S0, UI, GL_RGB),
          fin(G, S0, UI, GL_ALPHA)};
}

// Stage 0 puts T1 blue in spare0.a so that the stage 1 mux keeps the dot product at one half or
// more and takes 0 below it. E times F feeds both A and B, which squares T0.a * dot: 0.5 gives
// 0.25.
std::vector<Call> makeStartProgramme() {
  return {count(2), constant0(0, 0, 0, 0),
          in(C0, GL_RGB, A, T0, EXN, GL_RGB), in(C0, GL_RGB, B, T1, EXN, GL_RGB),
          out(C0, GL_RGB, S0, DIS, DIS, GL_NONE, GL_NONE, GL_TRUE, GL_FALSE, GL_FALSE),
          in(C0, GL_ALPHA, A, GL_ZERO, UINV, GL_ALPHA), in(C0, GL_ALPHA, B, T1, UI, GL_BLUE),
          out(C0, GL_ALPHA, S0, DIS, DIS, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE),
          in(C1, GL_RGB, A, GL_ZERO, UI, GL_RGB), in(C1, GL_RGB, B, GL_ZERO, UI, GL_RGB),
          in(C1, GL_RGB, C, GL_ZERO, UINV, GL_RGB), in(C1, GL_RGB, D, S0, SID, GL_RGB),
          out(C1, GL_RGB, DIS, DIS, S0, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE, GL_TRUE),
          in(C1, GL_ALPHA, A, GL_ZERO, UINV, GL_ALPHA), in(C1, GL_ALPHA, B, T1, EXN, GL_BLUE),
          out(C1, GL_ALPHA, S0, DIS, DIS, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE),
          fin(A, EF, UI, GL_RGB), fin(B, EF, UI, GL_RGB), fin(C, GL_ZERO, UI, GL_RGB),
          fin(D, K0, UI, GL_RGB), fin(E, T0, UI, GL_ALPHA), fin(F, S0, UI, GL_RGB),
          fin(G, S0, UI, GL_ALPHA)};
}
