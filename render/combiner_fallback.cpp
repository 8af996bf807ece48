/*
 * Emulates register combiners with fragment shaders on drivers where the extension table is filled
 * from here. The replacement entry points check their arguments and only record state; nothing is
 * compiled until prepareFallbackForDraw runs. That step turns the recorded state plus the current
 * texture and fog enables into a key, finds or builds the matching program, binds it and uploads
 * the constant colours. All functions share one file-wide record, so installCombinerFallback,
 * which resets it, has to come before the other entry points are used.
 */
#include "render/combiner_fallback.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/combiner_program.h"
#include "render/combiner_state.h"
#include "render/shader.h"

namespace {

// Means that no program has been chosen since the last state change or cache release, which forces
// a lookup at the next enabled draw.
constexpr int kNoProgram = -1;
// Distinct (state, environment) pairs kept before the cache starts over; the
// viewer needs a handful, so reaching this means a program that keeps making
// new states.
constexpr std::size_t kMaxCachedPrograms = 64;
// Start value and multiplier of the 64-bit FNV hash, applied here to whole 32-bit values instead
// of single bytes.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
constexpr float kColorMin = 0.0f;
constexpr float kColorMax = 1.0f;
constexpr int kSpareAlphaUnit = 0;  // spare0 alpha starts as this unit's texel alpha
// A count given as a float is rounded after being held to a range just
// wider than the legal one, so out-of-range values still fail the check.
constexpr float kCountBelowRange = kMinGeneralCombiners - 1;
constexpr float kCountAboveRange = kMaxGeneralCombiners + 1;

// Texture targets in fixed-function priority order.
const GLenum kTargetsByPriority[] = {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D, GL_TEXTURE_2D,
                                     GL_TEXTURE_1D};

// One cache entry. The key and environment are kept in full because a hash match alone does not
// prove that the program fits.
struct CachedCombinerProgram {
  std::vector<std::uint32_t> stateKey;
  CombinerEnvironment environment;
  CombinerProgram program;  // program 0 when the build failed: fixed-function draws
  // While false, the contents of uploadedColors mean nothing, so the first upload sends a colour
  // even if it equals the zeros stored there.
  bool colorsUploaded = false;
  float uploadedColors[kConstantColorCount][kColorComponentCount] = {};
};

// The fallback's own record: the recorded combiner state, its derived key,
// and the programs built so far.
struct CombinerFallback {
  // The one setting that survives installCombinerFallback.
  bool allowed = true;
  // While false, the entry points in gl may be unset, so the draw step and the cache release make
  // no calls through them.
  bool shadersReady = false;
  ShaderEntryPoints gl;
  int textureUnitCount = kCombinerTextureUnitCount;

  // Kept apart from the state key: switching combiners off and on again does not cost a rebuild.
  bool enabled = false;
  CombinerState state = makeDefaultCombinerState();
  // Holds the first error since the last takeCombinerError; later ones are dropped until it has
  // been read.
  GLenum pendingError = GL_NO_ERROR;

  // Derived from `state`; rebuilt on the first draw after a change.
  bool stateChanged = true;
  std::vector<std::uint32_t> stateKey;
  std::uint64_t stateHash = 0;
  // Bit u stands for texture unit u; units without a bit are not queried before a draw.
  unsigned textureUnitMask = 0;
  bool readsFog = false;

  // The program of the last draw and the environment it was chosen for.
  int currentProgramIndex = kNoProgram;
  CombinerEnvironment currentEnvironment;

  // Entries are appended or cleared all together, never removed singly, so an index stays valid
  // until the next release.
  std::vector<CachedCombinerProgram> programs;
  // A multimap, since different keys may share one hash and both entries must remain findable.
  std::unordered_multimap<std::uint64_t, int> programsByHash;
  // Counts build attempts, failed ones included.
  int compileCount = 0;
  std::string lastBuildError;
};

// The installed entry points are plain function pointers with no context argument, so their state
// has to live at file scope.
CombinerFallback fallback;

// Xor first, then multiply, which makes the result depend on the order of the values.
std::uint64_t mixHash(std::uint64_t hash, std::uint32_t value) {
  return (hash ^ value) * kFnvPrime;
}

// Continues from the state's hash, so the stored state hash can be reused while only the
// environment changes.
std::uint64_t hashEnvironment(std::uint64_t hash, const CombinerEnvironment& environment) {
  for (GLenum target : environment.textureTargets) hash = mixHash(hash, target);
  return mixHash(hash, environment.fogMode);
}

void recordError(GLenum error) {
  if (fallback.pendingError == GL_NO_ERROR) fallback.pendingError = error;
}

void markStateChanged() { fallback.stateChanged = true; }

// Lets the setters recognise a repeated setting and skip the key rebuild and program lookup that a
// change brings.
bool sameInput(const CombinerInput& a, const CombinerInput& b) {
  return a.input == b.input && a.mapping == b.mapping && a.componentUsage == b.componentUsage;
}

bool sameOutput(const CombinerOutput& a, const CombinerOutput& b) {
  return a.abOutput == b.abOutput && a.cdOutput == b.cdOutput && a.sumOutput == b.sumOutput &&
         a.scale == b.scale && a.bias == b.bias && a.abDotProduct == b.abDotProduct &&
         a.cdDotProduct == b.cdDotProduct && a.muxSum == b.muxSum;
}

// Folds all nonzero values into GL_TRUE, so that passing 2 after 1 does not count as a change in
// sameOutput.
GLboolean toBoolean(GLboolean value) { return value != GL_FALSE ? GL_TRUE : GL_FALSE; }

// 1.5 becomes 1 and -0.2 becomes 0.
float clampColor(float value) {
  // Written so that NaN ends at kColorMin.
  return value >= kColorMin ? std::min(value, kColorMax) : kColorMin;
}

// Both parameter entry points end here, so a count is checked the same way whether it came as a
// float or an int. A rejected count leaves the old one in place.
void setGeneralCombinerCount(int count) {
  const GLenum error = checkGeneralCombinerCount(count);
  if (error != GL_NO_ERROR) {
    recordError(error);
    return;
  }
  if (fallback.state.generalCombinerCount == count) return;
  fallback.state.generalCombinerCount = count;
  markStateChanged();
}

void setColorSumClamp(bool clamp) {
  const GLboolean value = clamp ? GL_TRUE : GL_FALSE;
  if (fallback.state.colorSumClamp == value) return;
  fallback.state.colorSumClamp = value;
  markStateChanged();
}

// Does not mark the state as changed: colours reach the shader as uniforms, compared and sent at
// each draw, so a new colour needs no new program. Reads four floats from params.
void setConstantColor(float* color, const GLfloat* params) {
  for (int c = 0; c < kColorComponentCount; ++c) color[c] = clampColor(params[c]);
}

void APIENTRY fallbackCombinerParameterfv(GLenum pname, const GLfloat* params) {
  if (params == nullptr) {
    recordError(GL_INVALID_VALUE);
    return;
  }
  switch (pname) {
    case GL_CONSTANT_COLOR0_NV: setConstantColor(fallback.state.constantColor0, params); break;
    case GL_CONSTANT_COLOR1_NV: setConstantColor(fallback.state.constantColor1, params); break;
    case GL_NUM_GENERAL_COMBINERS_NV:
      // Has to come before the rounding: clamp passes NaN through, and lround has no defined
      // result for it.
      if (!std::isfinite(params[0])) {
        recordError(GL_INVALID_VALUE);
        break;
      }
      setGeneralCombinerCount(static_cast<int>(
          std::lround(std::clamp(params[0], kCountBelowRange, kCountAboveRange))));
      break;
    case GL_COLOR_SUM_CLAMP_NV: setColorSumClamp(params[0] != 0.0f); break;
    default: recordError(GL_INVALID_ENUM); break;
  }
}

void APIENTRY fallbackCombinerParameteri(GLenum pname, GLint param) {
  switch (pname) {
    case GL_NUM_GENERAL_COMBINERS_NV: setGeneralCombinerCount(param); break;
    case GL_COLOR_SUM_CLAMP_NV: setColorSumClamp(param != 0); break;
    default: recordError(GL_INVALID_ENUM); break;  // constant colours need four values
  }
}

// Everything except GL_RGB selects the alpha portion and the stage becomes an array index, so
// callers validate both first.
CombinerPortion& portionOf(GLenum stage, GLenum portion) {
  GeneralCombiner& combiner = fallback.state.general[generalCombinerIndex(stage)];
  return portion == GL_RGB ? combiner.rgb : combiner.alpha;
}

void APIENTRY fallbackCombinerInput(GLenum stage, GLenum portion, GLenum variable, GLenum input,
                                    GLenum mapping, GLenum componentUsage) {
  // The check precedes the slot lookup, so a rejected call records an error and leaves the state
  // as it was.
  const GLenum error = checkCombinerInput(stage, portion, variable, input, mapping,
                                          componentUsage, fallback.textureUnitCount);
  if (error != GL_NO_ERROR) {
    recordError(error);
    return;
  }
  CombinerInput& slot = portionOf(stage, portion).variables[generalVariableIndex(variable)];
  const CombinerInput value{input, mapping, componentUsage};
  if (sameInput(slot, value)) return;
  slot = value;
  markStateChanged();
}

void APIENTRY fallbackCombinerOutput(GLenum stage, GLenum portion, GLenum abOutput,
                                     GLenum cdOutput, GLenum sumOutput, GLenum scale, GLenum bias,
                                     GLboolean abDotProduct, GLboolean cdDotProduct,
                                     GLboolean muxSum) {
  const GLenum error =
      checkCombinerOutput(stage, portion, abOutput, cdOutput, sumOutput, scale, bias,
                          abDotProduct, cdDotProduct, muxSum, fallback.textureUnitCount);
  if (error != GL_NO_ERROR) {
    recordError(error);
    return;
  }
  CombinerOutput& slot = portionOf(stage, portion).output;
  // The three flags are normalised before the comparison, which works on exact values.
  const CombinerOutput value{abOutput, cdOutput, sumOutput, scale, bias, toBoolean(abDotProduct),
                             toBoolean(cdDotProduct), toBoolean(muxSum)};
  if (sameOutput(slot, value)) return;
  slot = value;
  markStateChanged();
}

void APIENTRY fallbackFinalCombinerInput(GLenum variable, GLenum input, GLenum mapping,
                                         GLenum componentUsage) {
  const GLenum error = checkFinalCombinerInput(variable, input, mapping, componentUsage,
                                               fallback.textureUnitCount);
  if (error != GL_NO_ERROR) {
    recordError(error);
    return;
  }
  // The final combiner has a single set of inputs, so the variable alone picks the slot.
  CombinerInput& slot = fallback.state.finalInputs[finalVariableIndex(variable)];
  const CombinerInput value{input, mapping, componentUsage};
  if (sameInput(slot, value)) return;
  slot = value;
  markStateChanged();
}

// Only sets a flag; GL sees the effect at the next prepareFallbackForDraw.
void enableFallbackCombiners() { fallback.enabled = true; }

void disableFallbackCombiners() { fallback.enabled = false; }

GLboolean isFallbackCombinersEnabled() { return fallback.enabled ? GL_TRUE : GL_FALSE; }

// Derives from the recorded state all that a draw needs: key, hash, unit mask and fog use. The key
// is cleared first because the append adds to what is there.
void refreshStateKey() {
  fallback.stateKey.clear();
  appendCombinerProgramKey(fallback.state, fallback.stateKey);
  std::uint64_t hash = kFnvOffset;
  for (std::uint32_t value : fallback.stateKey) hash = mixHash(hash, value);
  fallback.stateHash = hash;
  // Unit 0 is always included, because spare0 alpha starts from its texel even when no input names
  // that texture.
  fallback.textureUnitMask = referencedTextureUnits(fallback.state) | (1u << kSpareAlphaUnit);
  fallback.readsFog = readsFogRegister(fallback.state);
  fallback.stateChanged = false;
  // The last program belonged to the old state, so even an unchanged environment must lead to a
  // new lookup.
  fallback.currentProgramIndex = kNoProgram;
}

// Reads the fixed-function texture enables of the units the state names
// (and unit 0) and the fog mode if FOG is read. Restores the active unit.
CombinerEnvironment readEnvironment() {
  CombinerEnvironment environment;
  GLint previousUnit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
  GLint activeUnit = previousUnit;
  for (int unit = 0; unit < fallback.textureUnitCount; ++unit) {
    // Skipped units keep their default entry, so an enable on a unit the combiners ignore cannot
    // lead to a second program.
    if ((fallback.textureUnitMask & (1u << unit)) == 0) continue;
    const GLint unitName = GL_TEXTURE0 + unit;
    // Tracking the active unit saves a switch when it is already the right one.
    if (activeUnit != unitName) {
      fallback.gl.activeTexture(static_cast<GLenum>(unitName));
      activeUnit = unitName;
    }
    // The first enabled target wins, as in fixed-function texturing: with both the cube map and
    // the 2D target enabled, the cube map is taken.
    for (GLenum target : kTargetsByPriority) {
      if (glIsEnabled(target)) {
        environment.textureTargets[unit] = target;
        break;
      }
    }
  }
  if (activeUnit != previousUnit) fallback.gl.activeTexture(static_cast<GLenum>(previousUnit));
  // With fog disabled or unread, fogMode keeps its default, so changes of the fog mode do not
  // multiply programs.
  if (fallback.readsFog && glIsEnabled(GL_FOG)) {
    GLint mode = GL_EXP;
    glGetIntegerv(GL_FOG_MODE, &mode);
    environment.fogMode = static_cast<GLenum>(mode);
  }
  return environment;
}

// Unbinds before releasing, since GL puts off the deletion of a program that is still current.
// Without shader support there are no programs to free and only the containers are emptied.
void releaseCachedPrograms() {
  if (fallback.shadersReady) {
    fallback.gl.useProgram(0);
    for (CachedCombinerProgram& cached : fallback.programs) {
      releaseCombinerProgram(fallback.gl, cached.program);
    }
  }
  fallback.programs.clear();
  fallback.programsByHash.clear();
  fallback.currentProgramIndex = kNoProgram;
}

// Returns the index of the program for the current state key and the given environment, building
// it on a miss. stateKey and stateHash must be up to date, which prepareFallbackForDraw sees to.
int findOrBuildProgram(const CombinerEnvironment& environment) {
  const std::uint64_t hash = hashEnvironment(fallback.stateHash, environment);
  const auto range = fallback.programsByHash.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it) {
    const CachedCombinerProgram& cached = fallback.programs[static_cast<size_t>(it->second)];
    // The hash only narrows the search; the full comparison decides.
    if (cached.environment == environment && cached.stateKey == fallback.stateKey) {
      return it->second;
    }
  }
  // Must happen before the new index is taken. With 64 entries held, the next new pair empties the
  // cache and gets index 0.
  if (fallback.programs.size() >= kMaxCachedPrograms) releaseCachedPrograms();
  CachedCombinerProgram cached;
  cached.stateKey = fallback.stateKey;
  cached.environment = environment;
  const std::string source = buildCombinerFragmentShader(fallback.state, environment);
  ++fallback.compileCount;
  if (!buildCombinerProgram(fallback.gl, source, environment, cached.program,
                            fallback.lastBuildError)) {
    // A failed build is cached as program 0, so the same state is not compiled again at each draw.
    cached.program = CombinerProgram{};
  }
  const int index = static_cast<int>(fallback.programs.size());
  fallback.programs.push_back(std::move(cached));
  fallback.programsByHash.emplace(hash, index);
  return index;
}

// Sends only colours that differ from what this program last received. The copy is kept per
// program because uniform values belong to the program object.
void uploadConstantColors(CachedCombinerProgram& cached) {
  const float* colors[kConstantColorCount] = {fallback.state.constantColor0,
                                              fallback.state.constantColor1};
  for (int index = 0; index < kConstantColorCount; ++index) {
    const GLint location = cached.program.constantColorLocations[index];
    // GL gives location -1 for a uniform the linked shader does not use.
    if (location < 0) continue;
    const size_t size = sizeof(cached.uploadedColors[index]);
    if (cached.colorsUploaded && std::memcmp(cached.uploadedColors[index], colors[index], size) == 0) {
      continue;
    }
    // Writes to the program currently in use, so the caller binds this entry's program first.
    fallback.gl.uniform4fv(location, 1, colors[index]);
    std::memcpy(cached.uploadedColors[index], colors[index], size);
  }
  cached.colorsUploaded = true;
}

// Runs ahead of a draw and leaves the right program bound; with combiners disabled that is program
// 0, the fixed-function path.
void prepareFallbackForDraw() {
  if (!fallback.shadersReady) return;
  if (!fallback.enabled) {
    fallback.gl.useProgram(0);
    return;
  }
  // Comes before readEnvironment, which relies on the unit mask and fog flag derived here.
  if (fallback.stateChanged) refreshStateKey();
  // Read anew for each draw, because texture and fog enables change through plain GL calls that
  // this record does not see.
  const CombinerEnvironment environment = readEnvironment();
  if (fallback.currentProgramIndex == kNoProgram || environment != fallback.currentEnvironment) {
    fallback.currentProgramIndex = findOrBuildProgram(environment);
    fallback.currentEnvironment = environment;
  }
  // Taken after the lookup, since adding a program can move the vector's elements.
  CachedCombinerProgram& cached = fallback.programs[static_cast<size_t>(fallback.currentProgramIndex)];
  fallback.gl.useProgram(cached.program.program);
  if (cached.program.program != 0) uploadConstantColors(cached);
}

}  // namespace

// Resolves into local variables, so asking does not disturb an installed fallback.
bool isCombinerFallbackAvailable() {
  if (!fallback.allowed) return false;
  ShaderApi api = ShaderApi::core;
  ShaderEntryPoints entryPoints;
  return selectShaderApi(api) && resolveShaderEntryPoints(api, entryPoints);
}

void setCombinerFallbackAllowed(bool allowed) { fallback.allowed = allowed; }

void installCombinerFallback(ExtensionTable& table) {
  // Goes first, because freeing the programs needs the old entry points that the reset below
  // throws away.
  releaseCachedPrograms();
  const bool allowed = fallback.allowed;
  // Brings back the default combiner state and also clears the pending error, the build message
  // and the compile count.
  fallback = CombinerFallback{};
  fallback.allowed = allowed;
  ShaderApi api = ShaderApi::core;
  // The table is filled even if this fails: state is then still recorded and checked, but the draw
  // step does nothing.
  fallback.shadersReady = selectShaderApi(api) && resolveShaderEntryPoints(api, fallback.gl);
  GLint unitCount = kCombinerTextureUnitCount;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &unitCount);
  // The upper bound keeps unit numbers within the textureTargets array; the lower one keeps unit 0
  // in the loop of readEnvironment.
  fallback.textureUnitCount = std::clamp(unitCount, 1, kCombinerTextureUnitCount);

  table.glCombinerParameterfvNV = &fallbackCombinerParameterfv;
  table.glCombinerParameteriNV = &fallbackCombinerParameteri;
  table.glCombinerInputNV = &fallbackCombinerInput;
  table.glCombinerOutputNV = &fallbackCombinerOutput;
  table.glFinalCombinerInputNV = &fallbackFinalCombinerInput;
  table.enableRegisterCombiners = &enableFallbackCombiners;
  table.disableRegisterCombiners = &disableFallbackCombiners;
  table.isRegisterCombinersEnabled = &isFallbackCombinersEnabled;
  table.prepareCombinersForDraw = &prepareFallbackForDraw;
  table.combinersEmulated = true;
}

int combinerCompileCount() { return fallback.compileCount; }

// Reading clears the error, as glGetError does, but this record is separate from GL's own.
GLenum takeCombinerError() {
  const GLenum error = fallback.pendingError;
  fallback.pendingError = GL_NO_ERROR;
  return error;
}

// Refers to the live record, so later combiner calls show through it.
const CombinerState& recordedCombinerState() { return fallback.state; }

const std::string& combinerBuildError() { return fallback.lastBuildError; }
