/*
 * Defines the default combiner state, the checks that decide which GL error a call's arguments
 * deserve, and the queries that condense a state into a cache key or a set of used registers. The
 * checks only look at their arguments and return a code, so recording an accepted value is left to
 * the caller. They test enums first and forbidden combinations afterwards, which fixes the error
 * reported when several things are wrong. The shader generator relies on these rules, so loosening
 * one means looking at the text it would generate.
 */
#include "render/combiner_state.h"

namespace {

constexpr int kNoIndex = -1;

bool isGeneralMapping(GLenum mapping) {
  switch (mapping) {
    case GL_UNSIGNED_IDENTITY_NV:
    case GL_UNSIGNED_INVERT_NV:
    case GL_EXPAND_NORMAL_NV:
    case GL_EXPAND_NEGATE_NV:
    case GL_HALF_BIAS_NORMAL_NV:
    case GL_HALF_BIAS_NEGATE_NV:
    case GL_SIGNED_IDENTITY_NV:
    case GL_SIGNED_NEGATE_NV:
      return true;
    default:
      return false;
  }
}

// The final combiner takes only the two unsigned mappings, so its inputs are never negative after
// mapping.
bool isFinalMapping(GLenum mapping) {
  return mapping == GL_UNSIGNED_IDENTITY_NV || mapping == GL_UNSIGNED_INVERT_NV;
}

bool isComponentUsage(GLenum usage) {
  return usage == GL_RGB || usage == GL_ALPHA || usage == GL_BLUE;
}

bool isPortion(GLenum portion) { return portion == GL_RGB || portion == GL_ALPHA; }

// Registers that a combiner stage can write (and read).
bool isWritableRegister(GLenum reg, int textureUnitCount) {
  switch (reg) {
    case GL_PRIMARY_COLOR_NV:
    case GL_SECONDARY_COLOR_NV:
    case GL_SPARE0_NV:
    case GL_SPARE1_NV:
      return true;
    default:
      return textureRegisterIndex(reg, textureUnitCount) != kNoIndex;
  }
}

// Registers that any combiner variable can read.
bool isReadableRegister(GLenum reg, int textureUnitCount) {
  switch (reg) {
    case GL_ZERO:
    case GL_CONSTANT_COLOR0_NV:
    case GL_CONSTANT_COLOR1_NV:
    case GL_FOG:
      return true;
    default:
      return isWritableRegister(reg, textureUnitCount);
  }
}

bool isOutputTarget(GLenum reg, int textureUnitCount) {
  return reg == GL_DISCARD_NV || isWritableRegister(reg, textureUnitCount);
}

bool isScale(GLenum scale) {
  return scale == GL_NONE || scale == GL_SCALE_BY_TWO_NV || scale == GL_SCALE_BY_FOUR_NV ||
         scale == GL_SCALE_BY_ONE_HALF_NV;
}

bool isBias(GLenum bias) { return bias == GL_NONE || bias == GL_BIAS_BY_NEGATIVE_ONE_HALF_NV; }

// Several outputs may be discarded at once, but a real register may be written by only one of
// them.
bool targetsCollide(GLenum first, GLenum second) {
  return first != GL_DISCARD_NV && first == second;
}

// Inverting zero makes B equal to 1, so A * B passes the primary colour through unchanged, while C
// * D is 0. A primary value of 0.6 therefore gives 0.6 for AB and for the sum.
CombinerPortion makeDefaultPortion(GLenum componentUsage) {
  CombinerPortion portion;
  portion.variables[0] = {GL_PRIMARY_COLOR_NV, GL_UNSIGNED_IDENTITY_NV, componentUsage};
  portion.variables[1] = {GL_ZERO, GL_UNSIGNED_INVERT_NV, componentUsage};
  portion.variables[2] = {GL_ZERO, GL_UNSIGNED_IDENTITY_NV, componentUsage};
  portion.variables[3] = {GL_ZERO, GL_UNSIGNED_IDENTITY_NV, componentUsage};
  return portion;
}

void appendInputKey(const CombinerInput& input, std::vector<std::uint32_t>& key) {
  key.push_back(input.input);
  key.push_back(input.mapping);
  key.push_back(input.componentUsage);
}

// Appends a fixed number of values in a fixed order: 4 variables of 3 values plus 8 output
// settings make 20. A setting that changes the generated shader must be added here, or two
// different states would share one cached program.
void appendPortionKey(const CombinerPortion& portion, std::vector<std::uint32_t>& key) {
  for (const CombinerInput& input : portion.variables) appendInputKey(input, key);
  const CombinerOutput& out = portion.output;
  key.push_back(out.abOutput);
  key.push_back(out.cdOutput);
  key.push_back(out.sumOutput);
  key.push_back(out.scale);
  key.push_back(out.bias);
  key.push_back(out.abDotProduct);
  key.push_back(out.cdDotProduct);
  key.push_back(out.muxSum);
}

// Calls `visit` with every register named by an active stage (inputs and
// outputs) or by the final combiner.
template <typename Visit>
void forEachNamedRegister(const CombinerState& state, Visit visit) {
  for (int stage = 0; stage < state.generalCombinerCount; ++stage) {
    for (const CombinerPortion* portion : {&state.general[stage].rgb, &state.general[stage].alpha}) {
      // Values are passed on unfiltered, so a visitor also sees GL_ZERO and, for outputs,
      // GL_DISCARD_NV.
      for (const CombinerInput& input : portion->variables) visit(input.input);
      visit(portion->output.abOutput);
      visit(portion->output.cdOutput);
      visit(portion->output.sumOutput);
    }
  }
  for (const CombinerInput& input : state.finalInputs) visit(input.input);
}

}  // namespace

CombinerState makeDefaultCombinerState() {
  CombinerState state;
  for (GeneralCombiner& stage : state.general) {
    stage.rgb = makeDefaultPortion(GL_RGB);
    stage.alpha = makeDefaultPortion(GL_ALPHA);
  }
  // These defaults apply fog to the colour sum: with a fog factor of 0.25 the result is 0.25 *
  // (spare0 + secondary) + 0.75 * fog colour. D adds nothing, and alpha comes from spare0.
  CombinerInput* fin = state.finalInputs;
  fin[0] = {GL_FOG, GL_UNSIGNED_IDENTITY_NV, GL_ALPHA};
  fin[1] = {GL_SPARE0_PLUS_SECONDARY_COLOR_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
  fin[2] = {GL_FOG, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
  fin[3] = {GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
  fin[4] = {GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
  fin[5] = {GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
  fin[kFinalVariableG] = {GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_ALPHA};
  return state;
}

int generalCombinerIndex(GLenum stage) {
  // The lower bound is tested before the subtraction below because GLenum is unsigned and would
  // wrap.
  if (stage < GL_COMBINER0_NV || stage >= GL_COMBINER0_NV + kMaxGeneralCombiners) return kNoIndex;
  return static_cast<int>(stage - GL_COMBINER0_NV);
}

int generalVariableIndex(GLenum variable) {
  if (variable < GL_VARIABLE_A_NV || variable > GL_VARIABLE_D_NV) return kNoIndex;
  return static_cast<int>(variable - GL_VARIABLE_A_NV);
}

int finalVariableIndex(GLenum variable) {
  if (variable < GL_VARIABLE_A_NV || variable > GL_VARIABLE_G_NV) return kNoIndex;
  return static_cast<int>(variable - GL_VARIABLE_A_NV);
}

int textureRegisterIndex(GLenum reg, int textureUnitCount) {
  if (reg < GL_TEXTURE0_ARB) return kNoIndex;
  const GLenum index = reg - GL_TEXTURE0_ARB;
  if (static_cast<int>(index) >= textureUnitCount) return kNoIndex;
  return static_cast<int>(index);
}

// Both limits are themselves allowed counts.
GLenum checkGeneralCombinerCount(int count) {
  if (count < kMinGeneralCombiners || count > kMaxGeneralCombiners) return GL_INVALID_VALUE;
  return GL_NO_ERROR;
}

GLenum checkCombinerInput(GLenum stage, GLenum portion, GLenum variable, GLenum input,
                          GLenum mapping, GLenum componentUsage, int textureUnitCount) {
  // Any unknown enum is reported before the combination rules below are tried, so those can assume
  // known values.
  if (generalCombinerIndex(stage) == kNoIndex || !isPortion(portion) ||
      generalVariableIndex(variable) == kNoIndex || !isReadableRegister(input, textureUnitCount) ||
      !isGeneralMapping(mapping) || !isComponentUsage(componentUsage)) {
    return GL_INVALID_ENUM;
  }
  // The RGB portion works on a colour or a replicated alpha, and the alpha portion on a single
  // value, blue or alpha.
  if (portion == GL_RGB && componentUsage == GL_BLUE) return GL_INVALID_OPERATION;
  if (portion == GL_ALPHA && componentUsage == GL_RGB) return GL_INVALID_OPERATION;
  // The fog factor is out of reach for general stages. checkFinalCombinerInput has no such rule,
  // and the default final A depends on reading it.
  if (input == GL_FOG && componentUsage == GL_ALPHA) return GL_INVALID_OPERATION;
  return GL_NO_ERROR;
}

GLenum checkCombinerOutput(GLenum stage, GLenum portion, GLenum abOutput, GLenum cdOutput,
                           GLenum sumOutput, GLenum scale, GLenum bias, GLboolean abDotProduct,
                           GLboolean cdDotProduct, [[maybe_unused]] GLboolean muxSum,
                           int textureUnitCount) {
  if (generalCombinerIndex(stage) == kNoIndex || !isPortion(portion) ||
      !isOutputTarget(abOutput, textureUnitCount) || !isOutputTarget(cdOutput, textureUnitCount) ||
      !isOutputTarget(sumOutput, textureUnitCount) || !isScale(scale) || !isBias(bias)) {
    return GL_INVALID_ENUM;
  }
  // A dot product yields one value from three components, which the alpha portion does not have.
  if (portion == GL_ALPHA && (abDotProduct != GL_FALSE || cdDotProduct != GL_FALSE)) {
    return GL_INVALID_VALUE;
  }
  // The bias can be combined only with no scale or with a scale of two.
  if (bias == GL_BIAS_BY_NEGATIVE_ONE_HALF_NV &&
      (scale == GL_SCALE_BY_ONE_HALF_NV || scale == GL_SCALE_BY_FOUR_NV)) {
    return GL_INVALID_OPERATION;
  }
  // All three pairs are compared. AB and CD both to spare0 is refused, while AB to spare0 with the
  // other two discarded passes.
  if (targetsCollide(abOutput, cdOutput) || targetsCollide(abOutput, sumOutput) ||
      targetsCollide(cdOutput, sumOutput)) {
    return GL_INVALID_OPERATION;
  }
  return GL_NO_ERROR;
}

GLenum checkFinalCombinerInput(GLenum variable, GLenum input, GLenum mapping,
                               GLenum componentUsage, int textureUnitCount) {
  const int index = finalVariableIndex(variable);
  const bool isProduct = input == GL_E_TIMES_F_NV;
  const bool isColorSum = input == GL_SPARE0_PLUS_SECONDARY_COLOR_NV;
  // Besides the registers a general stage can read, the final combiner knows the E * F product and
  // the colour sum.
  if (index == kNoIndex || !(isReadableRegister(input, textureUnitCount) || isProduct || isColorSum) ||
      !isFinalMapping(mapping) || !isComponentUsage(componentUsage)) {
    return GL_INVALID_ENUM;
  }
  // G is a single value and takes blue or alpha; A to F take RGB or alpha.
  if (index == kFinalVariableG ? componentUsage == GL_RGB : componentUsage == GL_BLUE) {
    return GL_INVALID_OPERATION;
  }
  // E and F cannot read the product they form themselves, and G has no use for a colour-only
  // value.
  if (isProduct && (index == kFinalVariableE || index == kFinalVariableF || index == kFinalVariableG)) {
    return GL_INVALID_OPERATION;
  }
  // Leaves B, C and D as the variables that may read the colour sum.
  if (isColorSum && (index == kFinalVariableA || index == kFinalVariableE ||
                     index == kFinalVariableF || index == kFinalVariableG)) {
    return GL_INVALID_OPERATION;
  }
  // Neither computed register has a meaningful alpha; the generated shader just fills it with 0.
  if ((isProduct || isColorSum) && componentUsage != GL_RGB) return GL_INVALID_OPERATION;
  return GL_NO_ERROR;
}

// The stage count goes first and determines how many stage values follow, so keys of states with
// different counts cannot be equal. Settings of inactive stages are left out, and changing them
// keeps the key the same. Constant colours are also absent, since the shader reads them as
// uniforms.
void appendCombinerProgramKey(const CombinerState& state, std::vector<std::uint32_t>& key) {
  key.push_back(static_cast<std::uint32_t>(state.generalCombinerCount));
  key.push_back(state.colorSumClamp);
  for (int stage = 0; stage < state.generalCombinerCount; ++stage) {
    appendPortionKey(state.general[stage].rgb, key);
    appendPortionKey(state.general[stage].alpha, key);
  }
  for (const CombinerInput& input : state.finalInputs) appendInputKey(input, key);
}

// Returns one bit per unit, so naming texture registers 0 and 2 gives 1 + 4 = 5. A unit counts
// even when its register is only written.
unsigned referencedTextureUnits(const CombinerState& state) {
  unsigned mask = 0;
  forEachNamedRegister(state, [&mask](GLenum reg) {
    const int unit = textureRegisterIndex(reg, kCombinerTextureUnitCount);
    if (unit != kNoIndex) mask |= 1u << unit;
  });
  return mask;
}

bool readsFogRegister(const CombinerState& state) {
  bool reads = false;
  // Outputs are visited too, but fog is not a writable register, so a match in a checked state is
  // always a read.
  forEachNamedRegister(state, [&reads](GLenum reg) { reads = reads || reg == GL_FOG; });
  return reads;
}
