/*
 * Turns a combiner state and its environment into GLSL source text, then into a linked program.
 * Small helpers each return one fragment of an expression (register, component selection, mapping,
 * scale, fetch), and buildCombinerFragmentShader strings them together: declarations, initial
 * register values, one block per active general stage, then the final combiner. The helpers reject
 * nothing and fall back to a default case, so the state must have passed the checks beforehand.
 * buildCombinerProgram compiles that text and binds samplers by the same names the generator
 * declared, so generator and builder must be given the same environment.
 */
#include "render/combiner_program.h"

#include <string>

// The generated shader follows the register-combiner data flow: every
// register is a vec4 local; each general stage reads the registers as they
// entered it into temporaries and assigns its outputs last, so both
// portions and the mux test see the incoming set.

namespace {

constexpr int kPortionResultCount = 3;  // AB, CD and SUM

const char* const kConstantColorNames[kConstantColorCount] = {"combinerConstant0",
                                                              "combinerConstant1"};

std::string textureRegisterName(int unit) { return "regTexture" + std::to_string(unit); }

// GLSL expression of a register as a vec4. Final-only registers are locals
// the final combiner defines before it reads A..D.
std::string registerName(GLenum reg) {
  // Each name returned here has to match a local or uniform that buildCombinerFragmentShader
  // declares; a new register needs both.
  switch (reg) {
    case GL_ZERO: return "regZero";
    case GL_CONSTANT_COLOR0_NV: return kConstantColorNames[0];
    case GL_CONSTANT_COLOR1_NV: return kConstantColorNames[1];
    case GL_FOG: return "regFog";
    case GL_PRIMARY_COLOR_NV: return "regPrimary";
    case GL_SECONDARY_COLOR_NV: return "regSecondary";
    case GL_SPARE0_NV: return "regSpare0";
    case GL_SPARE1_NV: return "regSpare1";
    case GL_E_TIMES_F_NV: return "regEF";
    case GL_SPARE0_PLUS_SECONDARY_COLOR_NV: return "regSpareSum";
    // Whatever is not listed above is taken for a texture register, so GL_TEXTURE2_ARB gives
    // regTexture2. GL_DISCARD_NV would end up here too, which is why emitWrites skips it first.
    default: return textureRegisterName(static_cast<int>(reg - GL_TEXTURE0_ARB));
  }
}

// What an input feeds: the three colour components (RGB portion, final
// A..F) or one value (alpha portion, final G).
enum class Width { color, scalar };

// The selected components: a vec3 for RGB usage (ALPHA replicated), a
// float for the alpha portion and the final G.
std::string selectComponents(const CombinerInput& in, Width width) {
  const std::string reg = registerName(in.input);
  // A scalar input is either blue or alpha; the checks refuse GL_RGB for the alpha portion and for
  // G.
  if (width == Width::scalar) return reg + (in.componentUsage == GL_BLUE ? ".b" : ".a");
  if (in.componentUsage == GL_ALPHA) return "vec3(" + reg + ".a)";
  return reg + ".rgb";
}

// Wraps expression e in the arithmetic of one input mapping. Except for the two signed mappings,
// negative values are cut to 0 first. For e = 0.75, expand-normal gives 2 * 0.75 - 1 = 0.5 and
// half-bias-normal gives 0.25; for e = -0.4, expand-normal gives -1.0, the same as for 0.
std::string applyMapping(GLenum mapping, const std::string& e) {
  switch (mapping) {
    case GL_UNSIGNED_INVERT_NV: return "(1.0 - clamp(" + e + ", 0.0, 1.0))";
    case GL_EXPAND_NORMAL_NV: return "(2.0 * max(" + e + ", 0.0) - 1.0)";
    case GL_EXPAND_NEGATE_NV: return "(-2.0 * max(" + e + ", 0.0) + 1.0)";
    case GL_HALF_BIAS_NORMAL_NV: return "(max(" + e + ", 0.0) - 0.5)";
    case GL_HALF_BIAS_NEGATE_NV: return "(-max(" + e + ", 0.0) + 0.5)";
    case GL_SIGNED_IDENTITY_NV: return "(" + e + ")";
    case GL_SIGNED_NEGATE_NV: return "(-(" + e + "))";
    default: return "max(" + e + ", 0.0)";  // GL_UNSIGNED_IDENTITY_NV
  }
}

// Components are picked before the mapping is applied, so a replicated alpha is mapped as a vec3
// like any other colour.
std::string mappedInput(const CombinerInput& in, Width width) {
  return applyMapping(in.mapping, selectComponents(in, width));
}

// GL_NONE takes the default and leaves the value unscaled.
const char* scaleFactor(GLenum scale) {
  switch (scale) {
    case GL_SCALE_BY_TWO_NV: return "2.0";
    case GL_SCALE_BY_FOUR_NV: return "4.0";
    case GL_SCALE_BY_ONE_HALF_NV: return "0.5";
    default: return "1.0";
  }
}

const char* biasTerm(GLenum bias) {
  return bias == GL_BIAS_BY_NEGATIVE_ONE_HALF_NV ? "-0.5" : "0.0";
}

// Declarations of one portion's results, named <prefix>Ab, <prefix>Cd and
// <prefix>Sum (already biased, scaled and clamped).
void emitPortion(const CombinerPortion& portion, Width width, const std::string& prefix,
                 std::string& out) {
  const char* type = width == Width::scalar ? "float" : "vec3";
  const CombinerOutput& o = portion.output;
  const std::string names[kGeneralVariableCount] = {prefix + "A", prefix + "B", prefix + "C",
                                                    prefix + "D"};
  // The mapped inputs become named locals because the products and the dot products below refer to
  // them by name.
  for (int v = 0; v < kGeneralVariableCount; ++v) {
    out += "    " + std::string(type) + " " + names[v] + " = " +
           mappedInput(portion.variables[v], width) + ";\n";
  }
  // The dot product is spread over a vec3 to fit the colour type. In a scalar portion this text
  // would not compile as a float initialiser, but checkCombinerOutput refuses dot products for the
  // alpha portion.
  const std::string ab = o.abDotProduct ? "vec3(dot(" + names[0] + ", " + names[1] + "))"
                                        : names[0] + " * " + names[1];
  const std::string cd = o.cdDotProduct ? "vec3(dot(" + names[2] + ", " + names[3] + "))"
                                        : names[2] + " * " + names[3];
  out += "    " + std::string(type) + " " + prefix + "RawAb = " + ab + ";\n";
  out += "    " + std::string(type) + " " + prefix + "RawCd = " + cd + ";\n";
  // The mux picks one raw product per fragment by the alpha of spare0, for the RGB portion as
  // well: 0.5 selects CD, 0.49 selects AB. The register is read directly, so it must still hold
  // its value from before this stage's writes.
  const std::string sum = o.muxSum ? "(regSpare0.a >= 0.5 ? " + prefix + "RawCd : " + prefix + "RawAb)"
                                   : prefix + "RawAb + " + prefix + "RawCd";
  const std::string raw[kPortionResultCount] = {prefix + "RawAb", prefix + "RawCd",
                                                "(" + sum + ")"};
  const std::string results[kPortionResultCount] = {prefix + "Ab", prefix + "Cd", prefix + "Sum"};
  for (int r = 0; r < kPortionResultCount; ++r) {
    // Bias comes before scale, and the clamp last. With a bias of -0.5 and a scale of two, 0.75
    // becomes (0.75 - 0.5) * 2 = 0.5. The sum is built from the unclamped products, so it can
    // differ from adding the two clamped results.
    out += "    " + std::string(type) + " " + results[r] + " = clamp((" + raw[r] + " + " +
           biasTerm(o.bias) + ") * " + scaleFactor(o.scale) + ", -1.0, 1.0);\n";
  }
}

// Copies a portion's results into their target registers, limited to the given components. Targets
// other than discard are distinct within a portion, so the order of the three assignments does not
// matter.
void emitWrites(const CombinerOutput& o, const char* components, const std::string& prefix,
                std::string& out) {
  const GLenum targets[kPortionResultCount] = {o.abOutput, o.cdOutput, o.sumOutput};
  const std::string results[kPortionResultCount] = {prefix + "Ab", prefix + "Cd", prefix + "Sum"};
  for (int r = 0; r < kPortionResultCount; ++r) {
    if (targets[r] == GL_DISCARD_NV) continue;
    out += "    " + registerName(targets[r]) + components + " = " + results[r] + ";\n";
  }
}

// Computes the fog factor that becomes the alpha of the fog register: 1 means no fog, 0 full fog.
// In linear mode gl_Fog.scale is 1 / (end - start), so start 50, end 100 and coordinate 75 give 25
// * 0.02 = 0.5.
std::string fogFactorExpression(GLenum fogMode) {
  switch (fogMode) {
    case GL_LINEAR:
      return "clamp((gl_Fog.end - gl_FogFragCoord) * gl_Fog.scale, 0.0, 1.0)";
    case GL_EXP:
      return "clamp(exp(-gl_Fog.density * gl_FogFragCoord), 0.0, 1.0)";
    case GL_EXP2:
      return "clamp(exp(-pow(gl_Fog.density * gl_FogFragCoord, 2.0)), 0.0, 1.0)";
    default:
      return "1.0";
  }
}

const char* samplerType(GLenum target) {
  switch (target) {
    case GL_TEXTURE_1D: return "sampler1D";
    case GL_TEXTURE_3D: return "sampler3D";
    case GL_TEXTURE_CUBE_MAP: return "samplerCube";
    default: return "sampler2D";
  }
}

// The Proj lookups divide by the q coordinate, as fixed-function texturing does; a cube map takes
// a direction, so it needs no division. The default serves units that are off and reads no
// sampler, since none is declared for them.
std::string textureFetch(GLenum target, int unit) {
  const std::string sampler = combinerSamplerName(unit);
  const std::string coord = "gl_TexCoord[" + std::to_string(unit) + "]";
  switch (target) {
    case GL_TEXTURE_1D: return "texture1DProj(" + sampler + ", " + coord + ")";
    case GL_TEXTURE_3D: return "texture3DProj(" + sampler + ", " + coord + ")";
    case GL_TEXTURE_CUBE_MAP: return "textureCube(" + sampler + ", " + coord + ".stp)";
    case GL_TEXTURE_2D: return "texture2DProj(" + sampler + ", " + coord + ")";
    default: return "vec4(0.0, 0.0, 0.0, 1.0)";
  }
}

std::string finalInputName(int variable) {
  const char letters[] = "ABCDEFG";
  return std::string("final") + letters[variable];
}

}  // namespace

// Compares every unit's target and the fog mode, all of which shape the generated text. A field
// added to CombinerEnvironment has to be compared here too.
bool operator==(const CombinerEnvironment& a, const CombinerEnvironment& b) {
  for (int unit = 0; unit < kCombinerTextureUnitCount; ++unit) {
    if (a.textureTargets[unit] != b.textureTargets[unit]) return false;
  }
  return a.fogMode == b.fogMode;
}

bool operator!=(const CombinerEnvironment& a, const CombinerEnvironment& b) { return !(a == b); }

const char* combinerConstantColorName(int index) { return kConstantColorNames[index]; }

std::string combinerSamplerName(int unit) { return "combinerTexture" + std::to_string(unit); }

std::string buildCombinerFragmentShader(const CombinerState& state,
                                        const CombinerEnvironment& environment) {
  std::string src = "#version 120\n";
  for (const char* name : kConstantColorNames) src += "uniform vec4 " + std::string(name) + ";\n";
  for (int unit = 0; unit < kCombinerTextureUnitCount; ++unit) {
    const GLenum target = environment.textureTargets[unit];
    if (target == GL_NONE) continue;
    src += "uniform " + std::string(samplerType(target)) + " " + combinerSamplerName(unit) + ";\n";
  }
  src += "void main() {\n";
  src += "  const vec4 regZero = vec4(0.0);\n";
  for (int unit = 0; unit < kCombinerTextureUnitCount; ++unit) {
    // Every texture register is declared, even for a unit that is off, because a stage may still
    // read it or write to it.
    src += "  vec4 " + textureRegisterName(unit) + " = " +
           textureFetch(environment.textureTargets[unit], unit) + ";\n";
  }
  src += "  vec4 regFog = vec4(gl_Fog.color.rgb, " + fogFactorExpression(environment.fogMode) + ");\n";
  src += "  vec4 regPrimary = gl_Color;\n";
  src += "  vec4 regSecondary = vec4(gl_SecondaryColor.rgb, 0.0);\n";
  src += "  vec4 regSpare0 = vec4(0.0, 0.0, 0.0, " + textureRegisterName(0) + ".a);\n";
  src += "  vec4 regSpare1 = vec4(0.0);\n";

  for (int stage = 0; stage < state.generalCombinerCount; ++stage) {
    const GeneralCombiner& combiner = state.general[stage];
    // The braces give each stage its own scope, so the same temporary names can be declared again
    // in the next stage.
    src += "  {\n";
    emitPortion(combiner.rgb, Width::color, "rgb", src);
    emitPortion(combiner.alpha, Width::scalar, "alpha", src);
    // Both portions are computed before either one writes. Moving a write up would let the alpha
    // portion see registers already changed by this stage. RGB and alpha writes touch separate
    // components, so both may name the same register.
    emitWrites(combiner.rgb.output, ".rgb", "rgb", src);
    emitWrites(combiner.alpha.output, ".a", "alpha", src);
    src += "  }\n";
  }

  const CombinerInput* fin = state.finalInputs;
  // E and F come first because A to D may read their product through regEF.
  src += "  vec3 finalE = " + mappedInput(fin[kFinalVariableE], Width::color) + ";\n";
  src += "  vec3 finalF = " + mappedInput(fin[kFinalVariableF], Width::color) + ";\n";
  src += "  vec4 regEF = vec4(finalE * finalF, 0.0);\n";
  // Uses spare0 as the last general stage left it. With 0.75 and 0.5 the sum is 1.25, or 1.0 when
  // the colour sum clamp is on.
  const std::string colorSum = "max(regSpare0.rgb, 0.0) + max(regSecondary.rgb, 0.0)";
  src += "  vec4 regSpareSum = vec4(" +
         (state.colorSumClamp ? "clamp(" + colorSum + ", 0.0, 1.0)" : colorSum) + ", 0.0);\n";
  // Stops before E: E and F are already declared above, and G is a scalar emitted separately.
  for (int variable = 0; variable < kFinalVariableE; ++variable) {
    src += "  vec3 " + finalInputName(variable) + " = " + mappedInput(fin[variable], Width::color) + ";\n";
  }
  src += "  float finalG = " + mappedInput(fin[kFinalVariableG], Width::scalar) + ";\n";
  // A blends between B and C, then D is added. With A = 0.25, B = 0.8, C = 0.4 and D = 0.6 this is
  // 0.2 + 0.3 + 0.6 = 1.1, limited to 1.0.
  src += "  gl_FragColor = vec4(min(finalA * finalB + (1.0 - finalA) * finalC + finalD, 1.0), "
         "finalG);\n";
  src += "}\n";
  return src;
}

bool buildCombinerProgram(const ShaderEntryPoints& gl, const std::string& source,
                          const CombinerEnvironment& environment, CombinerProgram& out,
                          std::string& error) {
  GLuint program = 0;
  // On failure the function returns before touching out, so the caller's program record keeps its
  // contents.
  if (!buildShaderProgram(gl, {{GL_FRAGMENT_SHADER, source}}, program, error)) {
    error = "combiner program: " + error;
    return false;
  }
  // uniform1i acts on the bound program, so this has to precede the sampler setup.
  gl.useProgram(program);
  for (int unit = 0; unit < kCombinerTextureUnitCount; ++unit) {
    if (environment.textureTargets[unit] == GL_NONE) continue;
    const GLint location = gl.getUniformLocation(program, combinerSamplerName(unit).c_str());
    // The location is -1 when the linker dropped a sampler that does not affect the output.
    if (location >= 0) gl.uniform1i(location, unit);
  }
  out.program = program;
  for (int index = 0; index < kConstantColorCount; ++index) {
    out.constantColorLocations[index] =
        gl.getUniformLocation(program, combinerConstantColorName(index));
  }
  return true;
}

// Resets the record even when there is nothing to delete, so a second call does nothing.
void releaseCombinerProgram(const ShaderEntryPoints& gl, CombinerProgram& program) {
  if (program.program != 0 && gl.deleteProgram != nullptr) gl.deleteProgram(program.program);
  program = CombinerProgram{};
}
