/*
 * Checks the register-combiner fallback by drawing with it and comparing pixels, recorded state,
 * errors and compile counts with what is expected. For the pixel cases a list of Calls goes both
 * to the hooks in ext, through issueToFallback, and to a CPU Model, whose evaluate predicts the
 * centre pixel. Other tests take fixed-function GL as the reference instead. The fallback keeps
 * its state from call to call until installCombinerFallback resets it, while a new Model starts
 * from the defaults, so a case must either reinstall first or set whatever reaches its output.
 */
#include "render/combiner_fallback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <vector>

#include "render/combiner_program.h"
#include "render/extensions.h"
#include "tests/render/combiner_calls.h"
#include "tests/render/combiner_fixture.h"

namespace {

constexpr int kTolerance = 2;  // bytes, for float evaluation against float GL
constexpr float kQuadDepth = 0.0f;

// ---------------------------------------------------------------------------
// Combiner calls as data (tests/render/combiner_calls.h), so each case can go
// to the fallback and to the CPU model below.

void issueToFallback(const Call& c) {
  // The indices below match the order in which the builders in combiner_calls.cpp fill args; a
  // change there must be made here and in Model::apply too.
  const GLenum* a = c.args;
  switch (c.kind) {
    case CallKind::count:
      ext.glCombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, static_cast<GLint>(a[0]));
      break;
    case CallKind::colorSumClamp:
      ext.glCombinerParameteriNV(GL_COLOR_SUM_CLAMP_NV, static_cast<GLint>(a[0]));
      break;
    case CallKind::constant0: ext.glCombinerParameterfvNV(GL_CONSTANT_COLOR0_NV, c.color); break;
    case CallKind::constant1: ext.glCombinerParameterfvNV(GL_CONSTANT_COLOR1_NV, c.color); break;
    case CallKind::input: ext.glCombinerInputNV(a[0], a[1], a[2], a[3], a[4], a[5]); break;
    case CallKind::output:
      // The three flags were widened to GLenum to fit in args; they hold 0 or 1, so narrowing them
      // back loses nothing.
      ext.glCombinerOutputNV(a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                             static_cast<GLboolean>(a[7]), static_cast<GLboolean>(a[8]),
                             static_cast<GLboolean>(a[9]));
      break;
    case CallKind::finalInput: ext.glFinalCombinerInputNV(a[0], a[1], a[2], a[3]); break;
  }
}

// ---------------------------------------------------------------------------
// CPU model of the register combiners, written from the extension's rules
// (registers, mappings, stages, final combiner and initial state).

using Vec4 = std::array<float, 4>;

// One source of a combiner variable: which register to read, how to map its value, and which
// component to take.
struct ModelInput {
  GLenum reg, mapping, usage;
};
// Where a portion's three results go (AB, CD and the sum or mux), with the scale and bias that
// apply to whichever of them are kept.
struct ModelOutput {
  GLenum ab, cd, sum, scale, bias;
  bool abDot, cdDot, mux;
};
// v is indexed by variable, A to D as 0 to 3, which is also the order runPortion multiplies them
// in: v[0] * v[1] and v[2] * v[3].
struct ModelPortion {
  ModelInput v[4];
  ModelOutput out;
};

// Combiner state as the model sees it. The member initialisers and the constructor together give
// the initial state, and apply changes it one call at a time; evaluate reads it without altering
// it.
struct Model {
  int count = 1;
  bool clampSum = true;
  Vec4 c0{0, 0, 0, 0}, c1{0, 0, 0, 0};
  ModelPortion rgb[8], alpha[8];
  ModelInput fin[7];

  // With these defaults a general stage computes primary * 1 + 0 * 0 into spare0, since GL_ZERO
  // inverted reads as 1. The final combiner then adds the secondary colour and blends towards the
  // fog colour by the fog factor.
  Model() {
    for (int s = 0; s < 8; ++s) {
      for (GLenum usage : {GL_RGB, GL_ALPHA}) {
        ModelPortion& p = usage == GL_RGB ? rgb[s] : alpha[s];
        p.v[0] = {GL_PRIMARY_COLOR_NV, GL_UNSIGNED_IDENTITY_NV, usage};
        p.v[1] = {GL_ZERO, GL_UNSIGNED_INVERT_NV, usage};
        p.v[2] = {GL_ZERO, GL_UNSIGNED_IDENTITY_NV, usage};
        p.v[3] = {GL_ZERO, GL_UNSIGNED_IDENTITY_NV, usage};
        p.out = {GL_DISCARD_NV, GL_DISCARD_NV, GL_SPARE0_NV, GL_NONE, GL_NONE, false, false, false};
      }
    }
    // Indices 0 to 6 stand for A to G. With A as the fog factor f, the result is f * colour sum +
    // (1 - f) * fog colour, and with f = 1 the fog colour drops out.
    fin[0] = {GL_FOG, GL_UNSIGNED_IDENTITY_NV, GL_ALPHA};
    fin[1] = {GL_SPARE0_PLUS_SECONDARY_COLOR_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
    fin[2] = {GL_FOG, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
    for (int v = 3; v < 6; ++v) fin[v] = {GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
    fin[6] = {GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_ALPHA};
  }

  // Expects a legal call: stage and variable become array indices by subtraction, with no range
  // check. That is why the illegal cases further down go to the fallback alone.
  void apply(const Call& c) {
    const GLenum* a = c.args;
    auto sat = [](float x) { return std::min(std::max(x, 0.0f), 1.0f); };
    switch (c.kind) {
      case CallKind::count: count = static_cast<int>(a[0]); break;
      case CallKind::colorSumClamp: clampSum = a[0] != 0; break;
      // Constants are clamped to 0..1 when they are set, so 1.5 is stored as 1 and -0.5 as 0, and
      // evaluate needs no clamp of its own for them.
      case CallKind::constant0: for (int i = 0; i < 4; ++i) c0[i] = sat(c.color[i]); break;
      case CallKind::constant1: for (int i = 0; i < 4; ++i) c1[i] = sat(c.color[i]); break;
      case CallKind::input: {
        // The stage and variable names are consecutive values, so GL_COMBINER1_NV gives index 1
        // and GL_VARIABLE_C_NV gives index 2.
        ModelPortion& p = a[1] == GL_RGB ? rgb[a[0] - GL_COMBINER0_NV] : alpha[a[0] - GL_COMBINER0_NV];
        p.v[a[2] - GL_VARIABLE_A_NV] = {a[3], a[4], a[5]};
        break;
      }
      case CallKind::output: {
        ModelPortion& p = a[1] == GL_RGB ? rgb[a[0] - GL_COMBINER0_NV] : alpha[a[0] - GL_COMBINER0_NV];
        p.out = {a[2], a[3], a[4], a[5], a[6], a[7] != 0, a[8] != 0, a[9] != 0};
        break;
      }
      case CallKind::finalInput: fin[a[0] - GL_VARIABLE_A_NV] = {a[1], a[2], a[3]}; break;
    }
  }
};

// What the fragment sees: texels (or none for a disabled unit), colours
// and the fog factor (1 with fog off).
struct Fragment {
  // A unit that is off still has its texel filled in here; evaluate ignores it and uses opaque
  // black.
  bool unit0On, unit1On;
  Vec4 t0, t1, primary, secondary;
  Vec4 fogColor{0, 0, 0, 0};
  float fogFactor = 1.0f;
};

float mapGeneral(GLenum mapping, float e) {
  // The unsigned mappings work on the value with negatives cut to 0, and the two signed ones on
  // the raw value. For e = -0.4, expand normal gives -1 and unsigned invert gives 1, but signed
  // identity keeps -0.4.
  const float p = std::max(e, 0.0f);
  switch (mapping) {
    case GL_UNSIGNED_IDENTITY_NV: return p;
    case GL_UNSIGNED_INVERT_NV: return 1.0f - std::min(p, 1.0f);
    case GL_EXPAND_NORMAL_NV: return 2.0f * p - 1.0f;
    case GL_EXPAND_NEGATE_NV: return -2.0f * p + 1.0f;
    case GL_HALF_BIAS_NORMAL_NV: return p - 0.5f;
    case GL_HALF_BIAS_NEGATE_NV: return -p + 0.5f;
    case GL_SIGNED_IDENTITY_NV: return e;
    case GL_SIGNED_NEGATE_NV: return -e;
  }
  // ADD_FAILURE marks the test failed without leaving the function, so a value still has to be
  // returned.
  ADD_FAILURE() << "model: unknown mapping " << mapping;
  return 0.0f;
}

float scaleOf(GLenum scale) {
  switch (scale) {
    case GL_SCALE_BY_TWO_NV: return 2.0f;
    case GL_SCALE_BY_FOUR_NV: return 4.0f;
    case GL_SCALE_BY_ONE_HALF_NV: return 0.5f;
    // GL_NONE lands here and means a factor of 1.
    default: return 1.0f;
  }
}

using Registers = std::map<GLenum, Vec4>;

// Three mapped components for an RGB-style input (RGB or ALPHA usage), or
// the mapped BLUE / ALPHA component in [0] for a scalar one.
std::array<float, 3> readInput(const Registers& regs, const ModelInput& in, bool scalar) {
  // at() throws for a register that evaluate has not filled in, so a case that reads a name
  // outside the model stops instead of quietly reading zeros.
  const Vec4& r = regs.at(in.reg);
  std::array<float, 3> v{};
  if (scalar) {
    // Any usage but BLUE reads alpha here. Elements 1 and 2 stay 0 for a scalar input.
    v[0] = mapGeneral(in.mapping, in.usage == GL_BLUE ? r[2] : r[3]);
  } else {
    // ALPHA usage in an RGB portion copies the one alpha value into all three components.
    for (int i = 0; i < 3; ++i) v[i] = mapGeneral(in.mapping, in.usage == GL_ALPHA ? r[3] : r[i]);
  }
  return v;
}

// Runs one portion of one stage. Inputs come from before and results go to after, so the RGB and
// alpha portions of a stage don't see each other's writes and their order makes no difference.
void runPortion(const ModelPortion& p, bool scalar, const Registers& before, Registers& after) {
  const int n = scalar ? 1 : 3;
  std::array<float, 3> v[4];
  for (int i = 0; i < 4; ++i) v[i] = readInput(before, p.v[i], scalar);
  std::array<float, 3> ab{}, cd{}, sum{};
  const float abDot = v[0][0] * v[1][0] + v[0][1] * v[1][1] + v[0][2] * v[1][2];
  const float cdDot = v[2][0] * v[3][0] + v[2][1] * v[3][1] + v[2][2] * v[3][2];
  for (int i = 0; i < n; ++i) {
    // A dot product fills all three components with the same number, so a target register receives
    // a grey value.
    ab[i] = p.out.abDot ? abDot : v[0][i] * v[1][i];
    cd[i] = p.out.cdDot ? cdDot : v[2][i] * v[3][i];
    // The mux tests spare0 alpha as it stood before this stage, even if this stage's alpha portion
    // replaces it. Exactly 0.5 selects CD. The plain sum is not clamped yet, because scale and
    // bias come first.
    sum[i] = p.out.mux ? (before.at(GL_SPARE0_NV)[3] >= 0.5f ? cd[i] : ab[i]) : ab[i] + cd[i];
  }
  const float bias = p.out.bias == GL_BIAS_BY_NEGATIVE_ONE_HALF_NV ? -0.5f : 0.0f;
  const GLenum targets[3] = {p.out.ab, p.out.cd, p.out.sum};
  const std::array<float, 3>* values[3] = {&ab, &cd, &sum};
  for (int k = 0; k < 3; ++k) {
    if (targets[k] == GL_DISCARD_NV) continue;
    // Taking a reference into the map keeps the components this portion does not write: RGB fills
    // 0 to 2, alpha fills only 3.
    Vec4& reg = after[targets[k]];
    for (int i = 0; i < n; ++i) {
      // Bias is added before scaling, and the clamp to -1..1 comes last: 0.7 with bias and scale
      // by two gives (0.7 - 0.5) * 2 = 0.4. Clamping earlier would change sums above 1 that are
      // scaled by one half.
      const float x = std::min(std::max(((*values[k])[i] + bias) * scaleOf(p.out.scale), -1.0f), 1.0f);
      reg[scalar ? 3 : i] = x;
    }
  }
}

// Predicts the fragment's colour in three steps: load the registers from the state and the
// fragment, run the active general stages in order, then work out the final combiner. The result
// is in floats; callers convert it to bytes.
Vec4 evaluate(const Model& m, const Fragment& f) {
  const Vec4 opaqueBlack{0, 0, 0, 1};
  Registers regs;
  regs[GL_ZERO] = {0, 0, 0, 0};
  regs[GL_CONSTANT_COLOR0_NV] = m.c0;
  regs[GL_CONSTANT_COLOR1_NV] = m.c1;
  regs[GL_FOG] = {f.fogColor[0], f.fogColor[1], f.fogColor[2], f.fogFactor};
  regs[GL_PRIMARY_COLOR_NV] = f.primary;
  // The secondary colour's own alpha is dropped: this register reads 0 there, whatever the
  // fragment carries.
  regs[GL_SECONDARY_COLOR_NV] = {f.secondary[0], f.secondary[1], f.secondary[2], 0};
  regs[GL_TEXTURE0_ARB] = f.unit0On ? f.t0 : opaqueBlack;
  regs[GL_TEXTURE1_ARB] = f.unit1On ? f.t1 : opaqueBlack;
  // Must follow the texture registers, because spare0 alpha starts as texture-0 alpha, or as 1
  // when unit 0 is off.
  regs[GL_SPARE0_NV] = {0, 0, 0, regs[GL_TEXTURE0_ARB][3]};
  regs[GL_SPARE1_NV] = {0, 0, 0, 0};
  for (int s = 0; s < m.count; ++s) {
    // A copy for each stage gives both portions the same starting values, while the next stage
    // sees what this one wrote.
    const Registers before = regs;
    runPortion(m.rgb[s], false, before, regs);
    runPortion(m.alpha[s], true, before, regs);
  }
  // Reads a final-combiner input. Negative register values become 0 whatever the mapping, and the
  // only other mapping handled is the inversion. The lambda holds regs by reference, so registers
  // added below become visible to later calls.
  auto finalRgb = [&regs](const ModelInput& in) {
    std::array<float, 3> v{};
    const Vec4& r = regs.at(in.reg);
    for (int i = 0; i < 3; ++i) {
      const float e = std::max(in.usage == GL_ALPHA ? r[3] : r[i], 0.0f);
      v[i] = in.mapping == GL_UNSIGNED_INVERT_NV ? 1.0f - std::min(e, 1.0f) : e;
    }
    return v;
  };
  // E and F have to be read first: their product is itself a register that A to D may name, and it
  // does not exist until the assignment below.
  const std::array<float, 3> e = finalRgb(m.fin[4]);
  const std::array<float, 3> fv = finalRgb(m.fin[5]);
  regs[GL_E_TIMES_F_NV] = {e[0] * fv[0], e[1] * fv[1], e[2] * fv[2], 0};
  Vec4 sum{0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    // Negative parts of spare0 and the secondary colour are cut to 0 before adding, so neither can
    // darken the other. The sum can reach 2 unless the clamp is on.
    sum[i] = std::max(regs[GL_SPARE0_NV][i], 0.0f) + std::max(regs[GL_SECONDARY_COLOR_NV][i], 0.0f);
    if (m.clampSum) sum[i] = std::min(sum[i], 1.0f);
  }
  regs[GL_SPARE0_PLUS_SECONDARY_COLOR_NV] = sum;
  const auto A = finalRgb(m.fin[0]), B = finalRgb(m.fin[1]), C = finalRgb(m.fin[2]),
             D = finalRgb(m.fin[3]);
  Vec4 result{};
  // D is added on top of the blend between C and B. Only the upper limit is applied, since for
  // legal inputs A lies in 0..1 and the other terms are not negative.
  for (int i = 0; i < 3; ++i) result[i] = std::min(A[i] * B[i] + (1 - A[i]) * C[i] + D[i], 1.0f);
  const Vec4& g = regs.at(m.fin[6].reg);
  // G is a scalar input: it reads blue or alpha and skips the blend above.
  float gv = std::max(m.fin[6].usage == GL_BLUE ? g[2] : g[3], 0.0f);
  result[3] = m.fin[6].mapping == GL_UNSIGNED_INVERT_NV ? 1.0f - std::min(gv, 1.0f) : gv;
  return result;
}

// Components past n keep their starting values, so a three-byte texel gets alpha 1.
Vec4 toFloats(const std::uint8_t* bytes, int n) {
  Vec4 v{0, 0, 0, 1};
  for (int i = 0; i < n; ++i) v[i] = bytes[i] / 255.0f;
  return v;
}

// ---------------------------------------------------------------------------
// Short names for the calls of the cases below.

const GLenum C0 = GL_COMBINER0_NV, C1 = GL_COMBINER1_NV, C2 = GL_COMBINER2_NV;
const GLenum A = GL_VARIABLE_A_NV, B = GL_VARIABLE_B_NV, C = GL_VARIABLE_C_NV,
             D = GL_VARIABLE_D_NV, E = GL_VARIABLE_E_NV, F = GL_VARIABLE_F_NV,
             G = GL_VARIABLE_G_NV;
const GLenum T0 = GL_TEXTURE0_ARB, T1 = GL_TEXTURE1_ARB, S0 = GL_SPARE0_NV, S1 = GL_SPARE1_NV,
             PRI = GL_PRIMARY_COLOR_NV, SEC = GL_SECONDARY_COLOR_NV, DIS = GL_DISCARD_NV,
             K0 = GL_CONSTANT_COLOR0_NV, K1 = GL_CONSTANT_COLOR1_NV, EF = GL_E_TIMES_F_NV,
             SUM = GL_SPARE0_PLUS_SECONDARY_COLOR_NV;
const GLenum UI = GL_UNSIGNED_IDENTITY_NV, UINV = GL_UNSIGNED_INVERT_NV,
             EXN = GL_EXPAND_NORMAL_NV, EXNEG = GL_EXPAND_NEGATE_NV,
             HBN = GL_HALF_BIAS_NORMAL_NV, HBNEG = GL_HALF_BIAS_NEGATE_NV,
             SID = GL_SIGNED_IDENTITY_NV, SNEG = GL_SIGNED_NEGATE_NV;

class CombinerFallbackTest : public CombinerFixture {
 protected:
  // Issues `calls` to the fallback and the model, enables the combiners,
  // draws and checks the centre pixel against the model within kTolerance.
  void expectMatchesModel(const std::vector<Call>& calls, const Fragment& f, const Texels& texels) {
    // The model is new for each call, but the fallback keeps whatever earlier calls recorded. The
    // two agree only if calls sets everything that matters to the output or the fallback was just
    // installed.
    Model model;
    for (const Call& c : calls) {
      issueToFallback(c);
      model.apply(c);
    }
    // Checked before drawing, because a refused call leaves the fallback's state unchanged and
    // would otherwise show up as a puzzling colour mismatch.
    EXPECT_EQ(takeCombinerError(), static_cast<GLenum>(GL_NO_ERROR)) << "a legal call was refused";
    ext.enableRegisterCombiners();
    setTexels(texels);
    // The units are switched in GL to match the flags that evaluate reads from the fragment, so
    // both sides treat a disabled unit alike.
    setUnitsEnabled(f.unit0On, f.unit1On);
    drawQuad({f.primary[0], f.primary[1], f.primary[2], f.primary[3]},
             {f.secondary[0], f.secondary[1], f.secondary[2], 1}, kQuadDepth);
    std::uint8_t got[4];
    readCenter(got);
    const Vec4 want = evaluate(model, f);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(got[i], toByte(want[i]), kTolerance) << "component " << i;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
};

// Builds the fragment with both units on and the default fog factor of 1, which means no fog. The
// cube texel has three bytes, so its alpha becomes 1.
Fragment fragmentOf(const Texels& t, const Color4& primary, const Color4& secondary) {
  return {true, true, toFloats(t.unit0, 4), toFloats(t.cube, 3),
          {primary.r, primary.g, primary.b, primary.a},
          {secondary.r, secondary.g, secondary.b, secondary.a}};
}

// Three-way check: the model against the table, the fallback against the model, and the fallback
// against the table. When something fails, the message shows whether the model or the drawing is
// off.
TEST_F(CombinerFallbackTest, ProgrammesMatchLightingVectorsAndModel) {
  const Color4 noSecondary{0, 0, 0, 0};
  for (const LightingVector& v : kLightingVectors) {
    SCOPED_TRACE(v.name);
    const Fragment f = fragmentOf(v.texels, v.primary, noSecondary);
    struct Case {
      const char* name;
      std::vector<Call> calls;
      const int* expected;
    } cases[] = {{"programme 2", makePassProgramme(), v.pass}, {"programme 1", makeStartProgramme(), v.start}};
    // The two programmes follow each other without a reinstall. That works because both set all
    // seven final inputs and the count, and the general inputs they leave alone feed products that
    // are discarded.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Model model;
      for (const Call& call : c.calls) model.apply(call);
      const Vec4 want = evaluate(model, f);
      // The table holds one value for red, green and blue together, then alpha. Both programmes
      // produce grey, so checking red is enough here; the drawn pixel is checked in all three.
      EXPECT_NEAR(toByte(want[0]), c.expected[0], 1) << "model against the table";
      EXPECT_NEAR(toByte(want[3]), c.expected[1], 1) << "model against the table";
      expectMatchesModel(c.calls, f, v.texels);
      std::uint8_t got[4];
      // Reads back the pixel that expectMatchesModel has just drawn; a draw in between would make
      // this check another picture.
      readCenter(got);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.expected[0], 1) << "rgb " << i;
      EXPECT_NEAR(got[3], c.expected[1], 1) << "alpha";
    }
  }
}

// One case of GeneralStatesMatchModel. calls lists changes from the default state, and the two
// flags go to both GL and the model.
struct StateCase {
  const char* name;
  std::vector<Call> calls;
  Texels texels;
  Color4 primary;
  Color4 secondary;
  bool unit0On;
  bool unit1On;
};

// Final combiner that shows spare0 as it is: rgb = max(0, spare0.rgb),
// alpha = max(0, spare0.a).
std::vector<Call> withSpare0Shown(std::vector<Call> calls) {
  // Zeros in A, B and C reduce the blend to 0, leaving D alone. E and F need no call, because
  // nothing here reads their product. The calls go at the end so that they override final inputs a
  // case may have set.
  const std::vector<Call> show = {fin(A, GL_ZERO, UI, GL_RGB), fin(B, GL_ZERO, UI, GL_RGB),
                                  fin(C, GL_ZERO, UI, GL_RGB), fin(D, S0, UI, GL_RGB),
                                  fin(G, S0, UI, GL_ALPHA)};
  calls.insert(calls.end(), show.begin(), show.end());
  return calls;
}

TEST_F(CombinerFallbackTest, GeneralStatesMatchModel) {
  const Texels texels{{200, 60, 130, 90}, {30, 220, 170}};
  // Differs from texels only in texture-0 alpha. The mux cases never write spare0 alpha, so it
  // still holds that value: 90 / 255 is about 0.35 and picks AB, while 200 / 255 is about 0.78 and
  // picks CD.
  const Texels highAlpha{{200, 60, 130, 200}, {30, 220, 170}};
  const Color4 primary{0.3f, 0.6f, 0.9f, 0.7f};
  const Color4 secondary{0.5f, 0.25f, 0.75f, 1.0f};
  // Some cases show their point in the numbers. The signed negate case has -0.53 in spare1 green,
  // so stage 1 adds 0.53 and 1 * 0.4 to reach 0.93. With disabled units the result is opaque
  // white, since inverted black and the alphas are all 1. In the last case stage 1 would turn
  // spare0 rgb to 1 if it ran; with a count of 1, the primary colour shows.
  const StateCase cases[] = {
      {"defaults: primary plus secondary", {}, texels, primary, secondary, true, true},
      {"defaults, colour sum unclamped", {clampSum(false)}, texels, primary, secondary, true, true},
      {"mux takes AB below one half",
       withSpare0Shown({in(C0, GL_RGB, A, T0, UI, GL_RGB), in(C0, GL_RGB, B, GL_ZERO, UINV, GL_RGB),
                        in(C0, GL_RGB, C, T1, UI, GL_RGB), in(C0, GL_RGB, D, GL_ZERO, UINV, GL_RGB),
                        out(C0, GL_RGB, DIS, DIS, S0, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE, GL_TRUE)}),
       texels, primary, secondary, true, true},
      {"mux takes CD at one half or more",
       withSpare0Shown({in(C0, GL_RGB, A, T0, UI, GL_RGB), in(C0, GL_RGB, B, GL_ZERO, UINV, GL_RGB),
                        in(C0, GL_RGB, C, T1, UI, GL_RGB), in(C0, GL_RGB, D, GL_ZERO, UINV, GL_RGB),
                        out(C0, GL_RGB, DIS, DIS, S0, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE, GL_TRUE)}),
       highAlpha, primary, secondary, true, true},
      {"scale by two with bias, into spare1",
       {in(C0, GL_RGB, A, T0, UI, GL_RGB), in(C0, GL_RGB, B, PRI, UI, GL_RGB),
        out(C0, GL_RGB, S1, DIS, DIS, GL_SCALE_BY_TWO_NV, GL_BIAS_BY_NEGATIVE_ONE_HALF_NV, GL_FALSE,
            GL_FALSE, GL_FALSE),
        fin(A, GL_ZERO, UI, GL_RGB), fin(B, GL_ZERO, UI, GL_RGB), fin(C, GL_ZERO, UI, GL_RGB),
        fin(D, S1, UI, GL_RGB), fin(G, PRI, UI, GL_ALPHA)},
       texels, primary, secondary, true, true},
      {"scale by one half, sum of both products",
       withSpare0Shown({in(C0, GL_RGB, A, T0, UI, GL_RGB), in(C0, GL_RGB, B, T1, UI, GL_RGB),
                        in(C0, GL_RGB, C, PRI, UI, GL_RGB), in(C0, GL_RGB, D, GL_ZERO, UINV, GL_RGB),
                        out(C0, GL_RGB, DIS, DIS, S0, GL_SCALE_BY_ONE_HALF_NV, GL_NONE, GL_FALSE,
                            GL_FALSE, GL_FALSE)}),
       texels, primary, secondary, true, true},
      {"alpha portion: blue usage, half bias and scale by four",
       withSpare0Shown({in(C0, GL_ALPHA, A, T1, HBN, GL_BLUE), in(C0, GL_ALPHA, B, GL_ZERO, UINV, GL_ALPHA),
                        in(C0, GL_ALPHA, C, T0, UI, GL_ALPHA), in(C0, GL_ALPHA, D, PRI, UI, GL_ALPHA),
                        out(C0, GL_ALPHA, DIS, DIS, S0, GL_SCALE_BY_FOUR_NV, GL_NONE, GL_FALSE,
                            GL_FALSE, GL_FALSE)}),
       texels, primary, secondary, true, true},
      {"expand negate and half-bias negate",
       withSpare0Shown({in(C0, GL_RGB, A, T0, EXNEG, GL_RGB), in(C0, GL_RGB, B, GL_ZERO, UINV, GL_RGB),
                        in(C0, GL_RGB, C, T1, HBNEG, GL_RGB), in(C0, GL_RGB, D, GL_ZERO, UINV, GL_RGB),
                        out(C0, GL_RGB, DIS, DIS, S0, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE)}),
       texels, primary, secondary, true, true},
      {"signed negate of a negative stage result",
       {count(2), in(C0, GL_RGB, A, T0, EXN, GL_RGB), in(C0, GL_RGB, B, GL_ZERO, UINV, GL_RGB),
        out(C0, GL_RGB, S1, DIS, DIS, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE),
        in(C1, GL_RGB, A, S1, SNEG, GL_RGB), in(C1, GL_RGB, B, GL_ZERO, UINV, GL_RGB),
        in(C1, GL_RGB, C, S1, UINV, GL_RGB), in(C1, GL_RGB, D, K1, UI, GL_RGB),
        out(C1, GL_RGB, DIS, DIS, S0, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE),
        constant1(0.2f, 0.4f, 0.6f, 0.8f), fin(A, GL_ZERO, UI, GL_RGB), fin(B, GL_ZERO, UI, GL_RGB),
        fin(C, GL_ZERO, UI, GL_RGB), fin(D, S0, UI, GL_RGB), fin(G, K1, UINV, GL_ALPHA)},
       texels, primary, secondary, true, true},
      {"dot products on both sides, summed",
       withSpare0Shown({in(C0, GL_RGB, A, T0, EXN, GL_RGB), in(C0, GL_RGB, B, T1, EXN, GL_RGB),
                        in(C0, GL_RGB, C, PRI, HBN, GL_RGB), in(C0, GL_RGB, D, T1, SID, GL_RGB),
                        out(C0, GL_RGB, DIS, DIS, S0, GL_NONE, GL_NONE, GL_TRUE, GL_TRUE, GL_FALSE)}),
       texels, primary, secondary, true, true},
      {"three outputs, three stages, texture register overwritten",
       {count(3), in(C0, GL_RGB, A, T0, UI, GL_RGB), in(C0, GL_RGB, B, GL_ZERO, UINV, GL_RGB),
        in(C0, GL_RGB, C, T1, UI, GL_RGB), in(C0, GL_RGB, D, PRI, UI, GL_RGB),
        out(C0, GL_RGB, T1, S1, S0, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE),
        in(C1, GL_RGB, A, T1, UI, GL_RGB), in(C1, GL_RGB, B, S1, UI, GL_RGB),
        in(C1, GL_RGB, C, S0, UINV, GL_RGB), in(C1, GL_RGB, D, GL_ZERO, UINV, GL_RGB),
        out(C1, GL_RGB, SEC, DIS, DIS, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE),
        in(C2, GL_RGB, A, SEC, SID, GL_RGB), in(C2, GL_RGB, B, K0, UI, GL_RGB),
        out(C2, GL_RGB, S0, DIS, DIS, GL_SCALE_BY_TWO_NV, GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE),
        constant0(0.9f, 0.5f, 1.0f, 0.0f), fin(A, GL_ZERO, UI, GL_RGB), fin(B, GL_ZERO, UI, GL_RGB),
        fin(C, GL_ZERO, UI, GL_RGB), fin(D, S0, UI, GL_RGB), fin(G, T1, UI, GL_BLUE)},
       texels, primary, secondary, true, true},
      {"final combiner: lerp, inverted inputs and E times F",
       {fin(A, T0, UI, GL_ALPHA), fin(B, T1, UI, GL_RGB), fin(C, PRI, UINV, GL_RGB),
        fin(D, EF, UI, GL_RGB), fin(E, K0, UI, GL_RGB), fin(F, T0, UINV, GL_RGB),
        fin(G, T1, UINV, GL_BLUE), constant0(0.25f, 0.5f, 0.75f, 1.0f)},
       texels, primary, secondary, true, true},
      {"final combiner: colour sum in C, constants clamped",
       {fin(A, K1, UI, GL_RGB), fin(B, PRI, UI, GL_ALPHA), fin(C, SUM, UINV, GL_RGB),
        fin(D, GL_ZERO, UI, GL_RGB), fin(G, K1, UI, GL_ALPHA), constant1(1.5f, -0.5f, 0.5f, 0.25f)},
       texels, primary, secondary, true, true},
      {"disabled units read opaque black",
       withSpare0Shown({in(C0, GL_RGB, A, T0, UINV, GL_RGB), in(C0, GL_RGB, B, T1, UI, GL_ALPHA),
                        out(C0, GL_RGB, DIS, DIS, S0, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE, GL_FALSE),
                        in(C0, GL_ALPHA, A, S0, UI, GL_ALPHA), in(C0, GL_ALPHA, B, T1, UI, GL_ALPHA),
                        out(C0, GL_ALPHA, DIS, DIS, S0, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE,
                            GL_FALSE)}),
       texels, primary, secondary, false, false},
      {"spare0 alpha starts as texture-0 alpha",
       withSpare0Shown({in(C0, GL_ALPHA, A, S0, UI, GL_ALPHA), in(C0, GL_ALPHA, B, T1, UI, GL_BLUE),
                        out(C0, GL_ALPHA, DIS, DIS, S0, GL_NONE, GL_NONE, GL_FALSE, GL_FALSE,
                            GL_FALSE)}),
       texels, primary, secondary, true, true},
      {"stages past the count do not run",
       withSpare0Shown({count(1), in(C1, GL_RGB, A, GL_ZERO, UINV, GL_RGB),
                        in(C1, GL_RGB, B, GL_ZERO, UINV, GL_RGB)}),
       texels, primary, secondary, true, true},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the fallback back to its defaults, since a case lists only what it changes and the
    // model also starts from them.
    installCombinerFallback(ext);
    Fragment f = fragmentOf(c.texels, c.primary, c.secondary);
    f.unit0On = c.unit0On;
    f.unit1On = c.unit1On;
    expectMatchesModel(c.calls, f, c.texels);
  }
}

// No combiner calls are issued, so the recorded state is the default one. Fixed function serves as
// the reference, and the same quad is drawn both ways.
TEST_F(CombinerFallbackTest, DefaultStateMatchesFixedFunctionColourSumAndFog) {
  const Color4 primary{0.3f, 0.5f, 0.2f, 0.6f};
  // Sums stay below 1: Mesa does not clamp its colour sum before fog.
  const Color4 secondary{0.2f, 0.3f, 0.1f, 1.0f};
  const GLfloat fogColor[] = {0.9f, 0.1f, 0.4f, 1.0f};
  const float quadDepth = 0.5f;  // eye distance 0.5 with identity matrices
  glFogfv(GL_FOG_COLOR, fogColor);
  glFogf(GL_FOG_START, 0.0f);
  glFogf(GL_FOG_END, 1.0f);
  glFogf(GL_FOG_DENSITY, 1.5f);
  // The modes take different factors at distance 0.5: linear gives 0.5, EXP gives e^-0.75, about
  // 0.47, and EXP2 gives e^-0.5625, about 0.57. For linear, red is 0.5 * (0.3 + 0.2) + 0.5 * 0.9 =
  // 0.7.
  for (GLint mode : {GL_LINEAR, GL_EXP, GL_EXP2}) {
    SCOPED_TRACE(mode);
    glFogi(GL_FOG_MODE, mode);
    glEnable(GL_FOG);
    glEnable(GL_COLOR_SUM);
    ext.disableRegisterCombiners();
    drawQuad(primary, secondary, quadDepth);
    std::uint8_t fixed[4];
    readCenter(fixed);
    ext.enableRegisterCombiners();
    drawQuad(primary, secondary, quadDepth);
    std::uint8_t emulated[4];
    readCenter(emulated);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(emulated[i], fixed[i], kTolerance) << "component " << i;
  }
  glDisable(GL_FOG);
  glDisable(GL_COLOR_SUM);
}

TEST_F(CombinerFallbackTest, EachUnitSamplesItsHighestPriorityEnabledTarget) {
  // Unit 0 holds a 1D, a 2D, a 3D and a cube texture of different colours;
  // the final combiner shows TEXTURE0 as it is. Fixed-function texturing
  // (modulating white) picks the same texel as the fallback.
  const std::uint8_t red[] = {255, 0, 0, 255}, green[] = {0, 255, 0, 255},
                     blue[] = {0, 0, 255, 255}, grey[] = {90, 90, 90, 255};
  GLuint names[3] = {0, 0, 0};
  glGenTextures(3, names);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_1D, names[0]);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blue);
  // The default minifying filter expects mipmaps. With only level 0 present the texture would be
  // incomplete and could not be sampled, so a plain filter is set on each target.
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_3D, names[1]);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_CUBE_MAP, names[2]);
  // A cube map is complete only when all six faces exist with the same size and format.
  for (int face = 0; face < 6; ++face) {
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, grey);
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  setTexels({{red[0], red[1], red[2], red[3]}, {0, 0, 0}});
  glMultiTexCoord4f(GL_TEXTURE0, 0.5f, 0.5f, 0.5f, 1.0f);
  for (const Call& c : {fin(A, GL_ZERO, UI, GL_RGB), fin(B, GL_ZERO, UI, GL_RGB),
                        fin(C, GL_ZERO, UI, GL_RGB), fin(D, T0, UI, GL_RGB),
                        fin(G, T0, UI, GL_ALPHA)}) {
    issueToFallback(c);
  }
  // The order of the cases matters: targets are enabled one after another and stay on, so each new
  // case adds a target of higher priority than those before it.
  struct Case {
    const char* name;
    GLenum enable;
    const std::uint8_t* texel;
  } cases[] = {{"1D", GL_TEXTURE_1D, blue},
               {"2D over 1D", GL_TEXTURE_2D, red},
               {"3D over 2D", GL_TEXTURE_3D, green},
               {"cube over 3D", GL_TEXTURE_CUBE_MAP, grey}};
  const Color4 white{1, 1, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glEnable(c.enable);
    ext.disableRegisterCombiners();
    drawQuad(white, white, kQuadDepth);
    std::uint8_t fixed[4];
    readCenter(fixed);
    ext.enableRegisterCombiners();
    drawQuad(white, white, kQuadDepth);
    std::uint8_t emulated[4];
    readCenter(emulated);
    for (int i = 0; i < 4; ++i) {
      // Exact comparison is possible because a constant texel passes through unscaled: the
      // combiners copy it and fixed function multiplies it by white.
      EXPECT_EQ(emulated[i], c.texel[i]) << "component " << i;
      EXPECT_EQ(fixed[i], c.texel[i]) << "component " << i;
    }
  }
  ext.disableRegisterCombiners();
  // No draw follows the disable, so the hook is called directly to let the switch to fixed
  // function take effect before the textures are deleted.
  ext.prepareCombinersForDraw();
  for (const Case& c : cases) glDisable(c.enable);
  glDeleteTextures(3, names);
}

// A call that must be refused, with the error it must leave behind.
struct IllegalCall {
  const char* name;
  Call call;
  GLenum error;
};

TEST_F(CombinerFallbackTest, IllegalCallsChangeNothingAndRecordTheirError) {
  // Each entry breaks a single rule, so the expected error is unambiguous. INVALID_ENUM is for a
  // name the parameter does not take, INVALID_OPERATION for names that are legal apart but not in
  // this combination, and INVALID_VALUE for a count out of range or a dot product in the alpha
  // portion.
  const IllegalCall cases[] = {
      {"stage past the last combiner",
       in(GL_COMBINER0_NV + kMaxGeneralCombiners, GL_RGB, A, T0, UI, GL_RGB), GL_INVALID_ENUM},
      {"portion BLUE", in(C0, GL_BLUE, A, T0, UI, GL_RGB), GL_INVALID_ENUM},
      {"variable E in a general combiner", in(C0, GL_RGB, E, T0, UI, GL_RGB), GL_INVALID_ENUM},
      {"E times F in a general combiner", in(C0, GL_RGB, A, EF, UI, GL_RGB), GL_INVALID_ENUM},
      {"discard as an input", in(C0, GL_RGB, A, DIS, UI, GL_RGB), GL_INVALID_ENUM},
      {"texture unit past the last", in(C0, GL_RGB, A, GL_TEXTURE0_ARB + 31, UI, GL_RGB),
       GL_INVALID_ENUM},
      {"unknown mapping", in(C0, GL_RGB, A, T0, GL_RGBA, GL_RGB), GL_INVALID_ENUM},
      {"unknown usage", in(C0, GL_RGB, A, T0, UI, GL_RED), GL_INVALID_ENUM},
      {"BLUE in the RGB portion", in(C0, GL_RGB, A, T0, UI, GL_BLUE), GL_INVALID_OPERATION},
      {"RGB in the alpha portion", in(C0, GL_ALPHA, A, T0, UI, GL_RGB), GL_INVALID_OPERATION},
      {"fog alpha in a general combiner", in(C0, GL_ALPHA, A, GL_FOG, UI, GL_ALPHA),
       GL_INVALID_OPERATION},
      {"output to a constant", out(C0, GL_RGB, K0, DIS, DIS, GL_NONE, GL_NONE, 0, 0, 0),
       GL_INVALID_ENUM},
      {"unknown scale", out(C0, GL_RGB, DIS, DIS, S0, GL_RGB, GL_NONE, 0, 0, 0), GL_INVALID_ENUM},
      {"unknown bias", out(C0, GL_RGB, DIS, DIS, S0, GL_NONE, GL_SCALE_BY_TWO_NV, 0, 0, 0),
       GL_INVALID_ENUM},
      {"dot product in the alpha portion", out(C0, GL_ALPHA, S1, DIS, DIS, GL_NONE, GL_NONE, 1, 0, 0),
       GL_INVALID_VALUE},
      {"scale by four with bias",
       out(C0, GL_RGB, DIS, DIS, S0, GL_SCALE_BY_FOUR_NV, GL_BIAS_BY_NEGATIVE_ONE_HALF_NV, 0, 0, 0),
       GL_INVALID_OPERATION},
      {"scale by one half with bias",
       out(C0, GL_RGB, DIS, DIS, S0, GL_SCALE_BY_ONE_HALF_NV, GL_BIAS_BY_NEGATIVE_ONE_HALF_NV, 0, 0, 0),
       GL_INVALID_OPERATION},
      {"two outputs to spare1", out(C0, GL_RGB, S1, DIS, S1, GL_NONE, GL_NONE, 0, 0, 0),
       GL_INVALID_OPERATION},
      {"final variable past G", fin(G + 1, T0, UI, GL_RGB), GL_INVALID_ENUM},
      {"final expand mapping", fin(A, T0, EXN, GL_RGB), GL_INVALID_ENUM},
      {"final discard input", fin(A, DIS, UI, GL_RGB), GL_INVALID_ENUM},
      {"final BLUE in A", fin(A, T0, UI, GL_BLUE), GL_INVALID_OPERATION},
      {"final RGB in G", fin(G, T0, UI, GL_RGB), GL_INVALID_OPERATION},
      {"E times F in E", fin(E, EF, UI, GL_RGB), GL_INVALID_OPERATION},
      {"E times F in G", fin(G, EF, UI, GL_ALPHA), GL_INVALID_OPERATION},
      {"E times F as alpha", fin(B, EF, UI, GL_ALPHA), GL_INVALID_OPERATION},
      {"colour sum in A", fin(A, SUM, UI, GL_RGB), GL_INVALID_OPERATION},
      {"colour sum in F", fin(F, SUM, UI, GL_RGB), GL_INVALID_OPERATION},
      {"no general combiners", count(0), GL_INVALID_VALUE},
      {"more general combiners than there are", count(kMaxGeneralCombiners + 1), GL_INVALID_VALUE},
  };
  std::vector<std::uint32_t> defaultKey;
  appendCombinerProgramKey(makeDefaultCombinerState(), defaultKey);
  for (const IllegalCall& c : cases) {
    SCOPED_TRACE(c.name);
    // A reset for each case means that the state can be compared with the defaults, and that no
    // earlier error is still pending.
    installCombinerFallback(ext);
    issueToFallback(c.call);
    EXPECT_EQ(takeCombinerError(), c.error);
    EXPECT_EQ(takeCombinerError(), static_cast<GLenum>(GL_NO_ERROR)) << "taking clears the error";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "nothing is raised into GL";
    std::vector<std::uint32_t> key;
    // The state is compared through its program key. Raising the count in both copies brings the
    // idle stages into the key, so a change to a stage that does not run is noticed too.
    CombinerState all = recordedCombinerState();
    all.generalCombinerCount = kMaxGeneralCombiners;  // compare every stage, not only the active ones
    CombinerState defaults = makeDefaultCombinerState();
    defaults.generalCombinerCount = kMaxGeneralCombiners;
    std::vector<std::uint32_t> expected;
    appendCombinerProgramKey(all, key);
    appendCombinerProgramKey(defaults, expected);
    EXPECT_EQ(key, expected);
    // The count was overwritten in the copy above, so it needs its own check; otherwise a refused
    // count call that still stored its value would pass.
    EXPECT_EQ(recordedCombinerState().generalCombinerCount, kMinGeneralCombiners);
  }
}

TEST_F(CombinerFallbackTest, ParameterCallsCheckTheirNameAndValues) {
  // Covers the ends of the clamp and a NaN, which has to come out as 0. A NaN fails ordinary
  // comparisons, so a simple min and max may let it through.
  const GLfloat outOfRange[] = {1.5f, -0.5f, 0.25f, std::numeric_limits<float>::quiet_NaN()};
  ext.glCombinerParameterfvNV(GL_CONSTANT_COLOR1_NV, outOfRange);
  const float* stored = recordedCombinerState().constantColor1;
  EXPECT_FLOAT_EQ(stored[0], 1.0f);
  EXPECT_FLOAT_EQ(stored[1], 0.0f);
  EXPECT_FLOAT_EQ(stored[2], 0.25f);
  EXPECT_FLOAT_EQ(stored[3], 0.0f);
  EXPECT_EQ(takeCombinerError(), static_cast<GLenum>(GL_NO_ERROR));

  // The float form also accepts the single-valued parameters and reads just the first element.
  const GLfloat three[] = {3.0f};
  ext.glCombinerParameterfvNV(GL_NUM_GENERAL_COMBINERS_NV, three);
  EXPECT_EQ(recordedCombinerState().generalCombinerCount, 3);
  const GLfloat tooMany[] = {1.0e9f};
  ext.glCombinerParameterfvNV(GL_NUM_GENERAL_COMBINERS_NV, tooMany);
  EXPECT_EQ(takeCombinerError(), static_cast<GLenum>(GL_INVALID_VALUE));
  // The refused value leaves the earlier 3 in place: it is neither clamped to the maximum nor
  // reset to the default.
  EXPECT_EQ(recordedCombinerState().generalCombinerCount, 3);

  ext.glCombinerParameteriNV(GL_COLOR_SUM_CLAMP_NV, GL_FALSE);
  EXPECT_EQ(recordedCombinerState().colorSumClamp, GL_FALSE);

  ext.glCombinerParameteriNV(GL_CONSTANT_COLOR0_NV, 1);
  EXPECT_EQ(takeCombinerError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "colours need four values";
  // This name is a limit that can be queried but not set, so it is refused as an unknown
  // parameter.
  ext.glCombinerParameterfvNV(GL_MAX_GENERAL_COMBINERS_NV, three);
  EXPECT_EQ(takeCombinerError(), static_cast<GLenum>(GL_INVALID_ENUM));
  ext.glCombinerParameterfvNV(GL_CONSTANT_COLOR0_NV, nullptr);
  EXPECT_EQ(takeCombinerError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

// The two calls fail with different errors so that the test can tell which one was kept. The later
// INVALID_ENUM is dropped, not queued: the second take finds nothing.
TEST_F(CombinerFallbackTest, FirstErrorIsKeptUntilTaken) {
  ext.glCombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, 0);
  ext.glCombinerInputNV(C0, GL_BLUE, A, T0, UI, GL_RGB);
  EXPECT_EQ(takeCombinerError(), static_cast<GLenum>(GL_INVALID_VALUE));
  EXPECT_EQ(takeCombinerError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CombinerFallbackTest, EnableHooksAndInstallReset) {
  EXPECT_EQ(ext.isRegisterCombinersEnabled(), GL_FALSE);
  ext.enableRegisterCombiners();
  EXPECT_EQ(ext.isRegisterCombinersEnabled(), GL_TRUE);
  ext.disableRegisterCombiners();
  EXPECT_EQ(ext.isRegisterCombinersEnabled(), GL_FALSE);
  ext.enableRegisterCombiners();
  ext.glCombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, 4);
  // Installing again while the combiners are enabled and the count is 4 shows that it resets both,
  // along with the compile counter.
  installCombinerFallback(ext);
  EXPECT_EQ(ext.isRegisterCombinersEnabled(), GL_FALSE);
  EXPECT_EQ(recordedCombinerState().generalCombinerCount, kMinGeneralCombiners);
  EXPECT_TRUE(ext.combinersEmulated);
  EXPECT_EQ(combinerCompileCount(), 0);
}

TEST_F(CombinerFallbackTest, AvailableOnThisContextUnlessSwitchedOff) {
  EXPECT_TRUE(isCombinerFallbackAvailable());
  setCombinerFallbackAllowed(false);
  EXPECT_FALSE(isCombinerFallbackAvailable());
  // Checks switching back on and also leaves the setting as the test found it.
  setCombinerFallbackAllowed(true);
  EXPECT_TRUE(isCombinerFallbackAvailable());
}

TEST_F(CombinerFallbackTest, ProgramFollowsEnableAndIsReusedForTheSameState) {
  const Texels texels{{128, 128, 255, 255}, {128, 128, 255}};
  const Color4 white{1, 1, 1, 1};
  setTexels(texels);
  setUnitsEnabled(true, true);
  // The whole programme is issued before one draw, and the counter then stands at 1: the
  // intermediate states between calls get no program of their own.
  for (const Call& c : makePassProgramme()) issueToFallback(c);
  ext.enableRegisterCombiners();
  drawQuad(white, white, kQuadDepth);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_NE(program, 0);
  EXPECT_EQ(combinerCompileCount(), 1);

  for (const Call& c : makeStartProgramme()) issueToFallback(c);
  drawQuad(white, white, kQuadDepth);
  EXPECT_EQ(combinerCompileCount(), 2);
  // The state now differs from the first time only in stage 1, which still holds the start
  // programme's settings. With a count of 1 that stage is idle, so the first program must be found
  // again.
  for (const Call& c : makePassProgramme()) issueToFallback(c);
  drawQuad(white, white, kQuadDepth);
  EXPECT_EQ(combinerCompileCount(), 2) << "the first state is still cached";

  setUnitsEnabled(false, true);
  drawQuad(white, white, kQuadDepth);
  EXPECT_EQ(combinerCompileCount(), 3) << "a new texture-enable set needs its own program";
  // Going back to both units must hit the cache as well, so the count stays at 3.
  setUnitsEnabled(true, true);
  drawQuad(white, white, kQuadDepth);
  EXPECT_EQ(combinerCompileCount(), 3);

  // The program is let go at the next draw, which is why the current program is read after
  // drawQuad.
  ext.disableRegisterCombiners();
  drawQuad(white, white, kQuadDepth);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
}

TEST_F(CombinerFallbackTest, ConstantColourChangesReachTheProgramWithoutCompiling) {
  const Texels texels{{0, 0, 0, 255}, {0, 0, 0}};
  const Color4 white{1, 1, 1, 1};
  setTexels(texels);
  setUnitsEnabled(true, true);
  // D takes constant 0 and the rest of the blend is zero, so the pixel shows the constant itself:
  // 0.2 should read back as 51.
  for (const Call& c : {fin(A, GL_ZERO, UI, GL_RGB), fin(B, GL_ZERO, UI, GL_RGB),
                        fin(C, GL_ZERO, UI, GL_RGB), fin(D, K0, UI, GL_RGB),
                        fin(G, K0, UI, GL_ALPHA)}) {
    issueToFallback(c);
  }
  ext.enableRegisterCombiners();
  const Color4 colours[] = {{0.2f, 0.4f, 0.6f, 0.8f}, {1.0f, 0.0f, 0.5f, 0.25f}};
  for (const Color4& colour : colours) {
    const GLfloat value[] = {colour.r, colour.g, colour.b, colour.a};
    ext.glCombinerParameterfvNV(GL_CONSTANT_COLOR0_NV, value);
    drawQuad(white, white, kQuadDepth);
    std::uint8_t got[4];
    readCenter(got);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], toByte(value[i]), 1) << "component " << i;
  }
  // Two colours with one compile: the constants are passed to the program as values and are not
  // part of what selects it.
  EXPECT_EQ(combinerCompileCount(), 1);
}

TEST_F(CombinerFallbackTest, DisabledCombinersLeaveFixedFunctionLightingAndTexturing) {
  const Texels texels{{200, 100, 50, 255}, {60, 120, 240}};
  const GLfloat lightPosition[] = {0.3f, 0.4f, 1.0f, 0.0f};
  const GLfloat diffuse[] = {0.8f, 0.7f, 0.6f, 1.0f};
  const Color4 white{1, 1, 1, 1};
  // Drawn twice, with and without the fallback, so it sets its texture, light and normal state
  // itself and turns lighting off again at the end. The normal is current state and has to be
  // given before the quad.
  auto drawLitTextured = [&]() {
    setTexels(texels);
    setUnitsEnabled(true, true);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glNormal3f(0.0f, 0.0f, 1.0f);
    drawQuad(white, white, kQuadDepth);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    return readPixels();
  };
  ExtensionTable saved = ext;
  // An empty table stands for running without the fallback. The active-texture entry is put back
  // because multitexture set-up still needs it.
  ext = ExtensionTable{};
  ext.glActiveTextureARB = &glActiveTexture;
  const std::vector<std::uint8_t> without = drawLitTextured();
  ext = saved;
  installCombinerFallback(ext);
  for (const Call& c : makePassProgramme()) issueToFallback(c);
  ext.enableRegisterCombiners();
  // Called while the combiners are enabled, so a program has really been in use before the
  // disable; the second picture then also covers leaving that state.
  ext.prepareCombinersForDraw();
  ext.disableRegisterCombiners();
  const std::vector<std::uint8_t> with = drawLitTextured();
  EXPECT_TRUE(with == without) << "fixed-function output changed with the fallback installed";
  std::uint8_t center[4];
  // Two black pictures would be equal as well, so the centre must show some light.
  readCenter(center);
  EXPECT_GT(center[0], 0) << "the fixture drew nothing";
}

TEST_F(CombinerFallbackTest, SecondFixedFunctionDrawingChangesNoPixel) {
  // A fan of tilted triangles: depth varies across every pixel.
  constexpr int kFanTriangles = 12;
  constexpr float kTwoPi = 6.2831853f;
  const Texels texels{{191, 128, 231, 255}, {255, 128, 200}};
  setTexels(texels);
  // The same geometry for both passes. Rim heights swing with sin(3a): at a0 = 0, 30, 60 and 90
  // degrees z is 0.3, 0.8, 0.3 and -0.2, while the hub sits at -0.7, so the triangles tilt in
  // different directions.
  auto drawFan = [&]() {
    // Has to come before glBegin, because GL refuses a program change between glBegin and glEnd.
    // The hook may be null when no fallback is installed.
    if (ext.prepareCombinersForDraw != nullptr) ext.prepareCombinersForDraw();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < kFanTriangles; ++k) {
      const float a0 = kTwoPi * k / kFanTriangles, a1 = kTwoPi * (k + 1) / kFanTriangles;
      glMultiTexCoord2f(GL_TEXTURE0, 0.5f, 0.5f);
      glMultiTexCoord3f(GL_TEXTURE1, 0.0f, 0.0f, 1.0f);
      glVertex3f(0.1f, -0.05f, -0.7f);
      glMultiTexCoord3f(GL_TEXTURE1, std::cos(a0), std::sin(a0), 0.3f);
      glVertex3f(0.9f * std::cos(a0), 0.9f * std::sin(a0), 0.3f + 0.5f * std::sin(3 * a0));
      glMultiTexCoord3f(GL_TEXTURE1, std::cos(a1), std::sin(a1), 0.3f);
      glVertex3f(0.9f * std::cos(a1), 0.9f * std::sin(a1), 0.3f + 0.5f * std::sin(3 * a1));
    }
    glEnd();
  };
  // With GL_LESS a fragment of equal depth is rejected, so drawing the same geometry again changes
  // nothing as long as the program yields exactly the depths of fixed function. Blending is off so
  // that a fragment that does get through replaces the colour outright.
  auto secondPass = [&]() {
    ext.disableRegisterCombiners();
    setUnitsEnabled(true, true);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
  };
  // The second drawing alone, to know it would show.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  secondPass();
  drawFan();
  const std::vector<std::uint8_t> secondAlone = readPixels();

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (const Call& c : makePassProgramme()) issueToFallback(c);
  ext.enableRegisterCombiners();
  setUnitsEnabled(true, true);
  drawFan();
  const std::vector<std::uint8_t> first = readPixels();
  // There is no clear before this: the second drawing has to meet the depths left by the combiner
  // pass.
  secondPass();
  drawFan();
  const std::vector<std::uint8_t> both = readPixels();

  size_t covered = 0, differing = 0, changed = 0;
  for (size_t i = 0; i < first.size(); i += 4) {
    // Pixels that are black in the second drawing alone are skipped, since a change there might
    // not show.
    const bool drawn = secondAlone[i] != 0 || secondAlone[i + 1] != 0 || secondAlone[i + 2] != 0;
    if (!drawn) continue;
    ++covered;
    if (std::abs(first[i] - secondAlone[i]) > kTolerance) ++differing;
    // Any difference counts, without a tolerance, because a rejected fragment leaves the stored
    // bytes untouched.
    for (int c = 0; c < 4; ++c) changed += first[i + c] != both[i + c];
  }
  // Guards against an empty result: with few pixels covered, zero changes would prove little.
  EXPECT_GT(covered, 10000u);
  EXPECT_GT(differing, covered / 2) << "the passes must differ for the check to mean anything";
  EXPECT_EQ(changed, 0u) << "the second drawing changed pixels";
}

}  // namespace
