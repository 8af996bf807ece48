/*
 * Holds the two register-combiner programmes as constant tables, one record per driver call, and
 * switches the GL state between the drawing passes. setUpCombiners sends the tables through `ext`:
 * first the combiner 0 entries both programmes share, then those that differ, then the final
 * combiner. firstPassState loads programme 2 this way, while secondPassState and
 * plainLightingState switch the combiners off. All of it acts on the current context and needs
 * `ext` resolved beforehand.
 */
#include "render/combiners.h"

#include <cassert>

#include "render/extensions.h"
#include "render/renderer_state.h"

namespace {

// Programme 1 needs a second stage because its mux tests the spare0 alpha that combiner 0 wrote.
// Programme 2 is done after one, and combiner 1 settings left over from programme 1 then do not
// run.
constexpr GLint kStartGeneralCombinerCount = 2;
constexpr GLint kPassGeneralCombinerCount = 1;
const GLfloat kConstantColor0[] = {0.0f, 0.0f, 0.0f, 0.0f};

// Arguments of one glCombinerInputNV, glCombinerOutputNV or
// glFinalCombinerInputNV call.
struct InputSetting {
  GLenum stage;
  GLenum portion;
  GLenum variable;
  GLenum input;
  GLenum mapping;
  GLenum componentUsage;
};

struct OutputSetting {
  GLenum stage;
  GLenum portion;
  GLenum abOutput;
  GLenum cdOutput;
  GLenum sumOutput;
  GLenum scale;
  GLenum bias;
  GLboolean abDotProduct;
  GLboolean cdDotProduct;
  GLboolean muxSum;
};

struct FinalSetting {
  GLenum variable;
  GLenum input;
  GLenum mapping;
  GLenum componentUsage;
};

// Combiner 0 of both programmes: spare0.rgb = N.L with N the expanded atlas
// texel and L the expanded cube-map texel; its alpha input A is 1.
const InputSetting kNormalInput = {GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_A_NV,
                                   GL_TEXTURE0_ARB, GL_EXPAND_NORMAL_NV, GL_RGB};
const InputSetting kLightInput = {GL_COMBINER0_NV, GL_RGB, GL_VARIABLE_B_NV,
                                  GL_TEXTURE1_ARB, GL_EXPAND_NORMAL_NV, GL_RGB};
// The extension accepts a dot product only when the sum output is discarded. With the sum gone, C
// and D of this portion have no effect and are not set.
const OutputSetting kDotOutput = {GL_COMBINER0_NV, GL_RGB, GL_SPARE0_NV, GL_DISCARD_NV,
                                  GL_DISCARD_NV, GL_NONE, GL_NONE, GL_TRUE, GL_FALSE, GL_FALSE};
// Zero under the unsigned invert mapping reads as 1 - 0 = 1, so the AB product passes B on
// unchanged.
const InputSetting kAlphaOneInput = {GL_COMBINER0_NV, GL_ALPHA, GL_VARIABLE_A_NV,
                                     GL_ZERO, GL_UNSIGNED_INVERT_NV, GL_ALPHA};

// Programme 2, combiner 0 alpha: spare0.a = 4 (Lz + Lz).
const InputSetting kPassAlphaInputs[] = {
    {GL_COMBINER0_NV, GL_ALPHA, GL_VARIABLE_B_NV, GL_TEXTURE1_ARB, GL_EXPAND_NORMAL_NV, GL_BLUE},
    {GL_COMBINER0_NV, GL_ALPHA, GL_VARIABLE_C_NV, GL_ZERO, GL_UNSIGNED_INVERT_NV, GL_ALPHA},
    {GL_COMBINER0_NV, GL_ALPHA, GL_VARIABLE_D_NV, GL_TEXTURE1_ARB, GL_EXPAND_NORMAL_NV, GL_BLUE},
};
// A and C are 1, so AB + CD is 2 Lz and the scale makes it 8 Lz, clamped to [-1, 1] on output. Lz
// = 0.05 gives 0.4, and from Lz = 0.125 upwards the result is 1.
const OutputSetting kPassAlphaOutput = {GL_COMBINER0_NV, GL_ALPHA, GL_DISCARD_NV, GL_DISCARD_NV,
                                        GL_SPARE0_NV, GL_SCALE_BY_FOUR_NV, GL_NONE,
                                        GL_FALSE, GL_FALSE, GL_FALSE};

// Programme 1, combiner 0 alpha: spare0.a = the raw cube-map blue.
const InputSetting kStartAlphaInput = {GL_COMBINER0_NV, GL_ALPHA, GL_VARIABLE_B_NV,
                                       GL_TEXTURE1_ARB, GL_UNSIGNED_IDENTITY_NV, GL_BLUE};
// Blue stays unexpanded because the mux in combiner 1 compares with 0.5: byte 128, which encodes
// 0, reads as 0.502 and passes, while 127 reads as 0.498 and fails.
const OutputSetting kStartAlphaOutput = {GL_COMBINER0_NV, GL_ALPHA, GL_SPARE0_NV, GL_DISCARD_NV,
                                         GL_DISCARD_NV, GL_NONE, GL_NONE,
                                         GL_FALSE, GL_FALSE, GL_FALSE};

// Programme 1, combiner 1: spare0.rgb = spare0.a >= 0.5 ? N.L : 0, and
// spare0.a = Lz.
const InputSetting kShadowRgbInputs[] = {
    {GL_COMBINER1_NV, GL_RGB, GL_VARIABLE_A_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB},
    {GL_COMBINER1_NV, GL_RGB, GL_VARIABLE_B_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB},
    {GL_COMBINER1_NV, GL_RGB, GL_VARIABLE_C_NV, GL_ZERO, GL_UNSIGNED_INVERT_NV, GL_RGB},
    {GL_COMBINER1_NV, GL_RGB, GL_VARIABLE_D_NV, GL_SPARE0_NV, GL_SIGNED_IDENTITY_NV, GL_RGB},
};
// With muxSum set, the sum output takes CD when spare0 alpha is at least 0.5, else AB. The alpha
// tested is the one from combiner 0: a stage reads its registers before either portion writes, so
// the Lz that the alpha portion stores below does not disturb the test.
const OutputSetting kShadowRgbOutput = {GL_COMBINER1_NV, GL_RGB, GL_DISCARD_NV, GL_DISCARD_NV,
                                        GL_SPARE0_NV, GL_NONE, GL_NONE,
                                        GL_FALSE, GL_FALSE, GL_TRUE};
const InputSetting kShadowAlphaInputs[] = {
    {GL_COMBINER1_NV, GL_ALPHA, GL_VARIABLE_A_NV, GL_ZERO, GL_UNSIGNED_INVERT_NV, GL_ALPHA},
    {GL_COMBINER1_NV, GL_ALPHA, GL_VARIABLE_B_NV, GL_TEXTURE1_ARB, GL_EXPAND_NORMAL_NV, GL_BLUE},
};
const OutputSetting kShadowAlphaOutput = {GL_COMBINER1_NV, GL_ALPHA, GL_SPARE0_NV, GL_DISCARD_NV,
                                          GL_DISCARD_NV, GL_NONE, GL_NONE,
                                          GL_FALSE, GL_FALSE, GL_FALSE};

// Final combiner: A differs per programme, B to G are shared.
const FinalSetting kPassFinalA = {GL_VARIABLE_A_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV,
                                  GL_ALPHA};
// E_TIMES_F in both A and B squares the product: g = 0.5 and N.L = 0.8 give 0.4 * 0.4 = 0.16.
const FinalSetting kStartFinalA = {GL_VARIABLE_A_NV, GL_E_TIMES_F_NV, GL_UNSIGNED_IDENTITY_NV,
                                   GL_RGB};
// The final combiner yields A * B + (1 - A) * C + D, which is A * B here since C and D are zero.
// The unsigned mapping of F clamps a negative N.L to 0, so texels facing away from the light come
// out black. G becomes the fragment's alpha.
const FinalSetting kFinalBToG[] = {
    {GL_VARIABLE_B_NV, GL_E_TIMES_F_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB},
    {GL_VARIABLE_C_NV, GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB},
    {GL_VARIABLE_D_NV, GL_CONSTANT_COLOR0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB},
    {GL_VARIABLE_E_NV, GL_TEXTURE0_ARB, GL_UNSIGNED_IDENTITY_NV, GL_ALPHA},
    {GL_VARIABLE_F_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB},
    {GL_VARIABLE_G_NV, GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_ALPHA},
};

// Tests all five before the first call, so a missing entry point cannot leave a programme half
// loaded.
bool hasCombinerEntryPoints() {
  return ext.glCombinerParameteriNV != nullptr && ext.glCombinerParameterfvNV != nullptr &&
         ext.glCombinerInputNV != nullptr && ext.glCombinerOutputNV != nullptr &&
         ext.glFinalCombinerInputNV != nullptr;
}

void issue(const InputSetting& s) {
  ext.glCombinerInputNV(s.stage, s.portion, s.variable, s.input, s.mapping, s.componentUsage);
}

void issue(const OutputSetting& s) {
  ext.glCombinerOutputNV(s.stage, s.portion, s.abOutput, s.cdOutput, s.sumOutput, s.scale, s.bias,
                         s.abDotProduct, s.cdDotProduct, s.muxSum);
}

void issue(const FinalSetting& s) {
  ext.glFinalCombinerInputNV(s.variable, s.input, s.mapping, s.componentUsage);
}

template <typename Setting, size_t Count>
void issueAll(const Setting (&settings)[Count]) {
  for (const Setting& s : settings) issue(s);
}

void selectTextureUnit(GLenum unit) {
  assert(ext.glActiveTextureARB != nullptr && "initRenderer resolves glActiveTextureARB first");
  ext.glActiveTextureARB(unit);
}

// glEnable / glDisable of GL_REGISTER_COMBINERS_NV, through the fallback's
// hooks where it stands in for the driver.
void enableRegisterCombiners() {
  // Without the extension the driver would answer a plain glEnable with GL_INVALID_ENUM, so a hook
  // that is set takes precedence.
  if (ext.enableRegisterCombiners != nullptr) {
    ext.enableRegisterCombiners();
  } else {
    glEnable(GL_REGISTER_COMBINERS_NV);
  }
}

void disableRegisterCombiners() {
  if (ext.disableRegisterCombiners != nullptr) {
    ext.disableRegisterCombiners();
  } else {
    glDisable(GL_REGISTER_COMBINERS_NV);
  }
}

}  // namespace

void setUpCombiners(int programme) {
  assert((programme == kStartupCombinerProgramme || programme == kPassCombinerProgramme) &&
         "combiner programme is 1 (start-up) or 2 (pass)");
  if (!hasCombinerEntryPoints()) return;
  const bool pass = programme == kPassCombinerProgramme;
  ext.glCombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV,
                             pass ? kPassGeneralCombinerCount : kStartGeneralCombinerCount);
  ext.glCombinerParameterfvNV(GL_CONSTANT_COLOR0_NV, kConstantColor0);
  issue(kNormalInput);
  issue(kLightInput);
  issue(kDotOutput);
  issue(kAlphaOneInput);
  // Combiner state persists between calls, so each branch must overwrite the alpha input B and the
  // alpha output that the other programme set.
  if (pass) {
    issueAll(kPassAlphaInputs);
    issue(kPassAlphaOutput);
  } else {
    issue(kStartAlphaInput);
    issue(kStartAlphaOutput);
    issueAll(kShadowRgbInputs);
    issue(kShadowRgbOutput);
    issueAll(kShadowAlphaInputs);
    issue(kShadowAlphaOutput);
  }
  issue(pass ? kPassFinalA : kStartFinalA);
  issueAll(kFinalBToG);
  enableRegisterCombiners();
}

// Leaves GL_LIGHTING as it was: programme 2 reads neither the primary nor the secondary colour, so
// lighting cannot change its result.
void firstPassState() {
  glDisable(GL_BLEND);
  glDepthFunc(GL_LESS);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Texture enables and binds act on the active unit, so each selection must precede the calls
  // meant for it.
  selectTextureUnit(GL_TEXTURE1_ARB);
  glEnable(GL_TEXTURE_CUBE_MAP_EXT);
  selectTextureUnit(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, renderer.normalMapTexture);
  // The combiners read the atlas through unit 0: after plainLightingState
  // has turned it off, the first patch would otherwise be lit without it.
  glEnable(GL_TEXTURE_2D);
  enableRegisterCombiners();
  setUpCombiners(kPassCombinerProgramme);
}

void secondPassState() {
  glDisable(GL_BLEND);
  glDepthFunc(GL_LESS);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  selectTextureUnit(GL_TEXTURE1_ARB);
  glEnable(GL_TEXTURE_CUBE_MAP_EXT);
  selectTextureUnit(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, renderer.normalMapTexture);
  glEnable(GL_TEXTURE_2D);
  disableRegisterCombiners();
  glDisable(GL_LIGHTING);
}

void plainLightingState() {
  glDisable(GL_BLEND);
  glDepthFunc(GL_LESS);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  selectTextureUnit(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_CUBE_MAP_EXT);
  selectTextureUnit(GL_TEXTURE0_ARB);
  glDisable(GL_TEXTURE_2D);
  disableRegisterCombiners();
  // secondPassState turns lighting off, so a plain patch drawn after a normal-mapped one depends
  // on this line.
  glEnable(GL_LIGHTING);
}
