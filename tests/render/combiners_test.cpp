/*
 * Checks the register-combiner set-up and the pass states in two ways. One swaps recording
 * functions into the global `ext` table and compares the calls that arrive with the programme
 * lists, translated into the same row format. The other draws quads or a bumpy patch through the
 * fixture and reads back pixels, GL state or the compile count. The pass functions work on shared
 * GL state and take the atlas from `renderer.normalMapTexture`, so tests set that field and the
 * texture units before applying a pass.
 */
#include "render/combiners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/combiner_fallback.h"
#include "render/extensions.h"
#include "render/renderer_state.h"
#include "tests/render/combiner_calls.h"
#include "tests/render/combiner_fixture.h"

namespace {

// ---------------------------------------------------------------------------
// Recording entry points: every call lands in `recorded` as its kind tag
// followed by its arguments.

enum CallTag : std::uint32_t { kParameteri, kParameterfv, kInput, kOutput, kFinal, kEnable };

// The entry points are plain function pointers with no context argument, so calls have to land in
// file-level vectors. `useRecordingTable` empties both; without that, rows from an earlier case
// would be compared too.
std::vector<std::vector<std::uint32_t>> recorded;
std::vector<std::vector<float>> recordedColors;

void APIENTRY recordParameteri(GLenum pname, GLint param) {
  recorded.push_back({kParameteri, pname, static_cast<std::uint32_t>(param)});
}
// The colour is kept apart because rows hold integers: the row shows where in the sequence the
// constant was set, `recordedColors` shows its value. `params` must point at four floats.
void APIENTRY recordParameterfv(GLenum pname, const GLfloat* params) {
  recorded.push_back({kParameterfv, pname});
  recordedColors.push_back({params[0], params[1], params[2], params[3]});
}
void APIENTRY recordInput(GLenum stage, GLenum portion, GLenum variable, GLenum input,
                          GLenum mapping, GLenum usage) {
  recorded.push_back({kInput, stage, portion, variable, input, mapping, usage});
}
void APIENTRY recordOutput(GLenum stage, GLenum portion, GLenum ab, GLenum cd, GLenum sum,
                           GLenum scale, GLenum bias, GLboolean abDot, GLboolean cdDot,
                           GLboolean mux) {
  recorded.push_back({kOutput, stage, portion, ab, cd, sum, scale, bias, abDot, cdDot, mux});
}
void APIENTRY recordFinal(GLenum variable, GLenum input, GLenum mapping, GLenum usage) {
  recorded.push_back({kFinal, variable, input, mapping, usage});
}
void recordEnable() { recorded.push_back({kEnable}); }

using Calls = std::vector<std::vector<std::uint32_t>>;

// A programme as the recording entry points see it, ending with the
// enable.
Calls toRecorded(const std::vector<Call>& programme) {
  Calls calls;
  for (const Call& c : programme) {
    const GLenum* a = c.args;
    // Each row must list its arguments in the parameter order of the matching record function,
    // since the comparison is element by element.
    switch (c.kind) {
      case CallKind::count: calls.push_back({kParameteri, GL_NUM_GENERAL_COMBINERS_NV, a[0]}); break;
      case CallKind::colorSumClamp: calls.push_back({kParameteri, GL_COLOR_SUM_CLAMP_NV, a[0]}); break;
      // The colour itself has no place in the row, so a wrong constant would pass this comparison;
      // the test checks `recordedColors` for it.
      case CallKind::constant0: calls.push_back({kParameterfv, GL_CONSTANT_COLOR0_NV}); break;
      case CallKind::constant1: calls.push_back({kParameterfv, GL_CONSTANT_COLOR1_NV}); break;
      case CallKind::input: calls.push_back({kInput, a[0], a[1], a[2], a[3], a[4], a[5]}); break;
      case CallKind::output:
        calls.push_back({kOutput, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]});
        break;
      case CallKind::finalInput: calls.push_back({kFinal, a[0], a[1], a[2], a[3]}); break;
    }
  }
  // The programme lists carry no enable, yet `setUpCombiners` is expected to finish with one, so
  // it is appended here.
  calls.push_back({kEnable});
  return calls;
}

class CombinersTest : public CombinerFixture {
 protected:
  void useRecordingTable() {
    recorded.clear();
    recordedColors.clear();
    ext.glCombinerParameteriNV = &recordParameteri;
    ext.glCombinerParameterfvNV = &recordParameterfv;
    ext.glCombinerInputNV = &recordInput;
    ext.glCombinerOutputNV = &recordOutput;
    ext.glFinalCombinerInputNV = &recordFinal;
    ext.enableRegisterCombiners = &recordEnable;
  }

  static GLenum activeUnit() {
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    return static_cast<GLenum>(unit);
  }

  // `glIsEnabled` answers for the active unit when asked about a texture target, so the unit is
  // switched first. Unit 0 is active afterwards whatever was active before, so `activeUnit` has to
  // be checked ahead of any call to this.
  static bool isEnabledOn(GLenum unit, GLenum cap) {
    glActiveTexture(unit);
    const bool on = glIsEnabled(cap) == GL_TRUE;
    glActiveTexture(GL_TEXTURE0);
    return on;
  }

  // One patch-sized drawing as the patch code sends it: the pre-draw hook,
  // then a strip of triangles with atlas coordinates on unit 0 and light
  // directions on unit 1, bumpy in depth.
  static void drawPatchGeometry(float offsetX, float offsetY) {
    constexpr int kCells = 8;
    constexpr float kSize = 1.2f;
    // The hook is optional: a table without it leaves the pointer null and drawing goes straight
    // on.
    if (ext.prepareCombinersForDraw != nullptr) ext.prepareCombinersForDraw();
    glBegin(GL_TRIANGLES);
    for (int row = 0; row < kCells; ++row) {
      // Rows shorten by one cell as they rise, so the cells fill a triangle. The last cell of a
      // row gets one triangle and the others two: row 0 gives 15, row 7 gives 1, 64 in all.
      for (int col = 0; col < kCells - row; ++col) {
        const int corners[2][3][2] = {{{col, row}, {col + 1, row}, {col, row + 1}},
                                      {{col + 1, row}, {col + 1, row + 1}, {col, row + 1}}};
        const int triangleCount = col + row + 1 < kCells ? 2 : 1;
        for (int t = 0; t < triangleCount; ++t) {
          for (const auto& corner : corners[t]) {
            const float u = static_cast<float>(corner[0]) / kCells;
            const float v = static_cast<float>(corner[1]) / kCells;
            // Texture coordinates go before the vertex because `glVertex3f` takes whatever values
            // are current at that moment.
            glMultiTexCoord2f(GL_TEXTURE0, u, v);
            glMultiTexCoord3f(GL_TEXTURE1, u - 0.3f, v - 0.4f, 0.8f);
            // Depth depends on u and v alone, so two calls with the same offsets send identical
            // vertices. The second-pass tests need this: an equal depth fails under `GL_LESS`.
            glVertex3f(offsetX + kSize * u, offsetY + kSize * v,
                       0.4f * std::sin(7.0f * u) * std::cos(5.0f * v) - 0.2f);
          }
        }
      }
    }
    glEnd();
  }
};

TEST_F(CombinersTest, SetUpCombinersIssuesEachProgrammeInOrder) {
  struct Case {
    int programme;
    Calls expected;
  } cases[] = {{1, toRecorded(makeStartProgramme())}, {2, toRecorded(makePassProgramme())}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.programme);
    // Installed anew for each case so that the second programme is compared without the rows of
    // the first.
    useRecordingTable();
    setUpCombiners(c.programme);
    EXPECT_EQ(recorded, c.expected);
    ASSERT_EQ(recordedColors.size(), 1u);
    EXPECT_EQ(recordedColors[0], (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
  }
}

// One null entry is enough to hold back the whole programme: no parameter, no input and no enable
// may be issued, even though the other entries are still set.
TEST_F(CombinersTest, SetUpCombinersWithoutEntryPointsIssuesNothing) {
  useRecordingTable();
  ext.glCombinerOutputNV = nullptr;
  setUpCombiners(2);
  EXPECT_TRUE(recorded.empty());
}

TEST_F(CombinersTest, ProgrammesLightTheReferenceVectors) {
  const Color4 black{0, 0, 0, 0};
  for (const LightingVector& v : kLightingVectors) {
    SCOPED_TRACE(v.name);
    setTexels(v.texels);
    renderer.normalMapTexture = texture2d;
    setUnitsEnabled(true, true);
    // Programme 1 is loaded directly with both units switched on by hand, while programme 2 below
    // comes in through `firstPassState`, so that half tests the pass together with its programme.
    setUpCombiners(1);
    drawQuad(v.primary, black, 0.0f);
    std::uint8_t got[4];
    readCenter(got);
    EXPECT_NEAR(got[0], v.start[0], 1) << "programme 1 rgb";
    EXPECT_NEAR(got[3], v.start[1], 1) << "programme 1 alpha";

    firstPassState();
    drawQuad(v.primary, black, 0.0f);
    readCenter(got);
    EXPECT_NEAR(got[0], v.pass[0], 1) << "programme 2 rgb";
    EXPECT_NEAR(got[1], v.pass[0], 1) << "programme 2 rgb";
    EXPECT_NEAR(got[2], v.pass[0], 1) << "programme 2 rgb";
    EXPECT_NEAR(got[3], v.pass[1], 1) << "programme 2 alpha";
  }
  // GL and the combiner code keep separate error values, so both are read; checking after the loop
  // covers the calls of all vectors.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(takeCombinerError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Pass-state expectations; kUnchanged where a pass leaves a state as found.
enum Expect { kOff, kOn, kUnchanged };

struct PassCase {
  const char* name;
  void (*apply)();
  Expect unit0Texture2d;
  Expect unit1CubeMap;
  Expect lighting;
  Expect combiners;
  int generalCombinerCount;  // after the pass; 0 where the pass loads nothing
};

// Runs each pass from two opposite starting states. A pass that merely inherits a setting it needs
// would succeed from one of them and fail from the other.
TEST_F(CombinersTest, PassStatesSetEveryStateTheyRelyOn) {
  const PassCase cases[] = {
      {"first pass", &firstPassState, kOn, kOn, kUnchanged, kOn, 1},
      {"second pass", &secondPassState, kOn, kOn, kOff, kOff, 0},
      {"plain lighting", &plainLightingState, kOff, kOff, kOn, kOff, 0},
  };
  GLuint atlas = 0;
  glGenTextures(1, &atlas);
  renderer.normalMapTexture = atlas;
  for (const PassCase& c : cases) {
    for (bool before : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (before ? ", from everything on" : ", from everything off"));
      installCombinerFallback(ext);
      // The two flags are opposites, so over both runs each one starts once on and once off.
      setUnitsEnabled(before, !before);
      glActiveTexture(GL_TEXTURE0);
      // Unbinding the texture on unit 0 means that finding `atlas` there afterwards proves the
      // pass bound it.
      glBindTexture(GL_TEXTURE_2D, 0);
      glActiveTexture(GL_TEXTURE1);  // a pass must leave unit 0 active
      if (before) {
        glEnable(GL_LIGHTING);
        ext.enableRegisterCombiners();
      } else {
        glDisable(GL_LIGHTING);
        ext.disableRegisterCombiners();
      }
      // Blending, depth function and colour mask start at values the pass must replace, so the
      // checks below cannot succeed on leftovers.
      glEnable(GL_BLEND);
      glDepthFunc(GL_ALWAYS);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);

      c.apply();

      // Turns an expectation into a bool: `kUnchanged` gives back the starting value, otherwise
      // the answer is whether `kOn` was asked for.
      auto expected = [before](Expect e) { return e == kUnchanged ? before : e == kOn; };
      EXPECT_EQ(activeUnit(), static_cast<GLenum>(GL_TEXTURE0));
      EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
      GLint depthFunc = 0;
      glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
      EXPECT_EQ(depthFunc, GL_LESS);
      GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
      glGetBooleanv(GL_COLOR_WRITEMASK, mask);
      for (GLboolean channel : mask) EXPECT_EQ(channel, GL_TRUE);
      EXPECT_EQ(isEnabledOn(GL_TEXTURE0, GL_TEXTURE_2D), expected(c.unit0Texture2d));
      EXPECT_EQ(isEnabledOn(GL_TEXTURE1, GL_TEXTURE_CUBE_MAP), expected(c.unit1CubeMap));
      EXPECT_EQ(glIsEnabled(GL_LIGHTING) == GL_TRUE, expected(c.lighting));
      EXPECT_EQ(ext.isRegisterCombinersEnabled() == GL_TRUE, expected(c.combiners));
      // Plain lighting is expected to switch both texture units off, so its binding is not
      // checked. For the others the query reads unit 0, which `isEnabledOn` left active.
      if (c.apply != &plainLightingState) {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), atlas);
      }
      if (c.generalCombinerCount != 0) {
        EXPECT_EQ(recordedCombinerState().generalCombinerCount, c.generalCombinerCount);
      }
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
  // The last case ends with lighting on, which would otherwise carry over into later drawing in
  // the same context.
  glDisable(GL_LIGHTING);
  glDeleteTextures(1, &atlas);
}

TEST_F(CombinersTest, PassProgrammeCompilesNothingAfterTheFirstFrame) {
  constexpr int kPatchCount = 64;
  constexpr int kFrameCount = 100;
  const Texels texels{{191, 128, 231, 255}, {255, 128, 200}};
  setTexels(texels);
  renderer.normalMapTexture = texture2d;
  setUnitsEnabled(true, true);
  // Nothing is drawn with programme 1, and the count expected after the first frame is 1, so this
  // load and the 64 first passes together may cost a single compile.
  setUpCombiners(1);
  auto drawNormalMappedFrame = []() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int patch = 0; patch < kPatchCount; ++patch) {
      // Lays the patches out eight to a row, 0.25 apart: patch 10 is column 2, row 1, which gives
      // x = -0.5 and y = -0.75.
      const float x = -1.0f + 0.25f * (patch % 8);
      const float y = -1.0f + 0.25f * (patch / 8);
      firstPassState();
      drawPatchGeometry(x, y);
      secondPassState();
      drawPatchGeometry(x, y);
    }
  };
  drawNormalMappedFrame();
  const int afterFirstFrame = combinerCompileCount();
  EXPECT_EQ(afterFirstFrame, 1);
  for (int frame = 1; frame < kFrameCount; ++frame) drawNormalMappedFrame();
  EXPECT_EQ(combinerCompileCount(), afterFirstFrame);

  // Normal mapping off for a frame, then on: the first patch of the next
  // frame draws with the same state as every other, so nothing compiles.
  plainLightingState();
  drawPatchGeometry(0.0f, 0.0f);
  // The first pass leaves lighting as it finds it. Left on, it would give the first patch of the
  // next frame a different state from the patches that follow a second pass.
  glDisable(GL_LIGHTING);
  for (int frame = 0; frame < kFrameCount / 10; ++frame) drawNormalMappedFrame();
  EXPECT_EQ(combinerCompileCount(), afterFirstFrame);
}

// After the first drawing the depth buffer holds the nearest depth at each pixel. The second sends
// the same vertices under `GL_LESS`, so its fragments are equal or farther and must all be
// rejected.
TEST_F(CombinersTest, SecondDrawingOfAPatchChangesNoPixel) {
  constexpr int kAtlasSize = 8;
  std::vector<std::uint8_t> atlasTexels;
  for (int t = 0; t < kAtlasSize; ++t) {
    for (int s = 0; s < kAtlasSize; ++s) {
      // The steps keep each channel within a byte: at s = t = 7 the texel is 240, 195, 230, 185.
      atlasTexels.insert(atlasTexels.end(), {static_cast<std::uint8_t>(100 + 20 * s),
                                             static_cast<std::uint8_t>(90 + 15 * t), 230,
                                             static_cast<std::uint8_t>(255 - 10 * s)});
    }
  }
  const Texels cube{{0, 0, 0, 0}, {200, 150, 230}};
  setTexels(cube);
  // The 2D texel from `setTexels` is replaced by the 8 x 8 atlas, so colours vary over the patch;
  // the cube map colour from that call stays in use.
  glBindTexture(GL_TEXTURE_2D, texture2d);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSize, kAtlasSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               atlasTexels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  renderer.normalMapTexture = texture2d;
  setUnitsEnabled(true, true);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const float offsets[][2] = {{-0.9f, -0.9f}, {-0.5f, -0.6f}, {-0.2f, -0.1f}, {-0.7f, 0.0f}};
  size_t changed = 0;
  size_t differing = 0;
  for (const auto& offset : offsets) {
    firstPassState();
    drawPatchGeometry(offset[0], offset[1]);
    const std::vector<std::uint8_t> first = readPixels();
    secondPassState();
    drawPatchGeometry(offset[0], offset[1]);
    const std::vector<std::uint8_t> second = readPixels();
    // Counts bytes, so a change in one channel is enough, while `differing` below steps by four
    // and compares the first byte of each pixel.
    for (size_t i = 0; i < first.size(); ++i) changed += first[i] != second[i];

    // The same second drawing on fresh depth shows where it would differ.
    glClear(GL_DEPTH_BUFFER_BIT);
    drawPatchGeometry(offset[0], offset[1]);
    const std::vector<std::uint8_t> shown = readPixels();
    for (size_t i = 0; i < first.size(); i += 4) differing += shown[i] != first[i];
    // Depth and colour are both cleared so that the next offset starts from an empty frame and its
    // readback shows one patch.
    glClear(GL_DEPTH_BUFFER_BIT);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Guards against an empty result: if both passes gave the same colours, or the patch were out of
  // view, `changed` would be 0 even with the second drawing getting through.
  EXPECT_GT(differing, 10000u) << "the passes must differ for the check to mean anything";
  EXPECT_EQ(changed, 0u) << "the second drawing changed pixels";
}

TEST_F(CombinersTest, FirstPassSamplesTheAtlasWhateverPassCameBefore) {
  // Atlas normal (0, 0, 1) with gloss 128; light (-1, -1, 1) from the cube map.
  const Texels texels{{128, 128, 255, 128}, {0, 0, 255}};
  const Color4 white{1, 1, 1, 1};
  setTexels(texels);
  renderer.normalMapTexture = texture2d;
  setUnitsEnabled(true, true);
  struct Step {
    const char* name;
    void (*before)();
    int rgb;  // the atlas read: N = (0, 0, 1), L = (-1, -1, 1), N.L = 1, g = 128 / 255
  } steps[] = {{"after plain lighting", &plainLightingState, 127},
               {"after a second pass", &secondPassState, 127}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Each predecessor undoes something the first pass needs: plain lighting switches the texture
    // units off, and both switch the combiners off.
    step.before();
    firstPassState();
    drawQuad(white, white, 0.0f);
    std::uint8_t got[4];
    readCenter(got);
    EXPECT_NEAR(got[0], step.rgb, 1);
    EXPECT_NEAR(got[3], 255, 1);
  }
  // Plain lighting in the first step turned lighting on, and the first pass does not turn it off,
  // so the test ends by making sure it is off.
  glDisable(GL_LIGHTING);
}

}  // namespace
