#pragma once

#include <cstdint>
#include <vector>

#include "render/gl.h"

// The register-combiner state as the fallback records it, the checks that
// decide whether a call may change it, and the parts of it that decide the
// fragment program. Pure data and pure functions: nothing here calls GL.

constexpr int kMaxGeneralCombiners = 8;       // COMBINER0_NV .. COMBINER7_NV
constexpr int kMinGeneralCombiners = 1;
constexpr int kGeneralVariableCount = 4;      // A, B, C, D
constexpr int kFinalVariableCount = 7;        // A .. G
// Indices into CombinerState::finalInputs of the final variables that
// the checks and the generated program treat apart.
constexpr int kFinalVariableA = 0;
constexpr int kFinalVariableE = 4;
constexpr int kFinalVariableF = 5;
constexpr int kFinalVariableG = 6;
constexpr int kCombinerTextureUnitCount = 4;  // TEXTURE0 .. TEXTURE3 as registers
constexpr int kColorComponentCount = 4;

// One variable: the register it reads, the mapping applied to it and the
// component usage (GL_RGB, GL_ALPHA or GL_BLUE).
struct CombinerInput {
  GLenum input = GL_ZERO;
  GLenum mapping = GL_UNSIGNED_IDENTITY_NV;
  GLenum componentUsage = GL_RGB;
};

struct CombinerOutput {
  GLenum abOutput = GL_DISCARD_NV;
  GLenum cdOutput = GL_DISCARD_NV;
  GLenum sumOutput = GL_SPARE0_NV;
  GLenum scale = GL_NONE;
  GLenum bias = GL_NONE;
  GLboolean abDotProduct = GL_FALSE;
  GLboolean cdDotProduct = GL_FALSE;
  GLboolean muxSum = GL_FALSE;
};

// The RGB or the alpha portion of one general combiner.
struct CombinerPortion {
  CombinerInput variables[kGeneralVariableCount]; // A, B, C, D
  CombinerOutput output;
};

struct GeneralCombiner {
  CombinerPortion rgb;
  CombinerPortion alpha;
};

struct CombinerState {
  int generalCombinerCount = kMinGeneralCombiners; // stages 0..count-1 run
  GLboolean colorSumClamp = GL_TRUE;
  float constantColor0[kColorComponentCount] = {0.0f, 0.0f, 0.0f, 0.0f}; // each in [0, 1]
  float constantColor1[kColorComponentCount] = {0.0f, 0.0f, 0.0f, 0.0f};
  GeneralCombiner general[kMaxGeneralCombiners];
  CombinerInput finalInputs[kFinalVariableCount]; // A .. G
};

// The extension's initial state: one general combiner; every stage makes
// spare0 = primary colour; the final combiner adds the secondary colour and
// applies fog; constant colours (0, 0, 0, 0); colour-sum clamping on.
CombinerState makeDefaultCombinerState();

// Index of COMBINERi_NV (0..kMaxGeneralCombiners-1), of VARIABLE_A_NV ..
// VARIABLE_D_NV (0..3) for a general combiner, of VARIABLE_A_NV ..
// VARIABLE_G_NV (0..6) for the final one; -1 for any other value.
int generalCombinerIndex(GLenum stage);
int generalVariableIndex(GLenum variable);
int finalVariableIndex(GLenum variable);

// Index i of TEXTUREi_ARB for i < textureUnitCount, else -1.
int textureRegisterIndex(GLenum reg, int textureUnitCount);

// The checks of each entry point, in the extension's order: enumerant
// errors first (GL_INVALID_ENUM), then GL_INVALID_VALUE and
// GL_INVALID_OPERATION. Return GL_NO_ERROR when the call is legal.
// `textureUnitCount` bounds the TEXTUREi_ARB registers accepted.
GLenum checkGeneralCombinerCount(int count);
GLenum checkCombinerInput(GLenum stage, GLenum portion, GLenum variable, GLenum input,
                          GLenum mapping, GLenum componentUsage, int textureUnitCount);
GLenum checkCombinerOutput(GLenum stage, GLenum portion, GLenum abOutput, GLenum cdOutput,
                           GLenum sumOutput, GLenum scale, GLenum bias, GLboolean abDotProduct,
                           GLboolean cdDotProduct, GLboolean muxSum, int textureUnitCount);
GLenum checkFinalCombinerInput(GLenum variable, GLenum input, GLenum mapping,
                               GLenum componentUsage, int textureUnitCount);

// Appends to `key` every value that shapes the fragment program: the count,
// the clamp flag, the active stages (0..count-1) and the final combiner.
// Stages past the count and the constant colours are left out: the former
// do not run and the latter are uniforms.
void appendCombinerProgramKey(const CombinerState& state, std::vector<std::uint32_t>& key);

// Bit i set when an active stage or the final combiner names TEXTUREi_ARB.
unsigned referencedTextureUnits(const CombinerState& state);

// True when an active stage or the final combiner reads the FOG register.
bool readsFogRegister(const CombinerState& state);
