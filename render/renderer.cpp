/*
 * Brings a current GL context to the state the viewer draws in. The extension check runs first and
 * ends the program before an extension entry point is needed; the lookups then fill a local table,
 * which replaces the global ext only once it is complete. Combiner entries come as a whole set,
 * from the driver or from the fallback, so the two are not mixed. The texture and combiner set-up
 * in initRenderer calls through ext and therefore has to come last.
 */
#include "render/renderer.h"

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "render/atlas.h"
#include "render/combiner_fallback.h"
#include "render/combiners.h"
#include "render/cubemap.h"
#include "render/extensions.h"
#include "render/renderer_state.h"

// The atlas is first blended for the start of the morph.
constexpr double kStartupMorphT = 0.0;

constexpr const char* kMultitextureName = "GL_ARB_multitexture";
constexpr const char* kCombinersName = "GL_NV_register_combiners";
constexpr const char* kCubeMapName = "GL_EXT_texture_cube_map";

const RequiredExtension kRequiredExtensions[kRequiredExtensionCount] = {
    {kMultitextureName, "GL_ARB_multitexture extension is required."},
    {kCombinersName, "GL_NV_register_combiners extension is required."},
    {kCubeMapName, "GL_EXT_texture_cube_map extension is required."},
};

// These positions must follow the order of kRequiredExtensions, because resolveEntryPoints picks
// its failure messages by them.
constexpr int kMultitextureIndex = 0;
constexpr int kCombinersIndex = 1;
constexpr int kTextureNameCount = 2;

template <typename Fn>
static Fn resolveEntry(const char* name) {
  return reinterpret_cast<Fn>(lookupProcAddress(name));
}

static void enableDriverCombiners() { glEnable(GL_REGISTER_COMBINERS_NV); }
static void disableDriverCombiners() { glDisable(GL_REGISTER_COMBINERS_NV); }
static GLboolean isDriverCombinersEnabled() { return glIsEnabled(GL_REGISTER_COMBINERS_NV); }
// Driver combiners need no work before a draw, but the hook is still filled so that both sources
// offer the same set of functions.
static void prepareDriverCombinersForDraw() {}

// Takes the five combiner entries from the driver. False, with `table`'s
// combiner entries untouched, when any of them resolves to nothing.
static bool resolveDriverCombiners(ExtensionTable& table) {
  // Working on a copy lets the early return leave the caller's table as it was. The copy also
  // carries the multitexture entries already found, which the final assignment would otherwise
  // overwrite with nulls.
  ExtensionTable resolved = table;
  resolved.glCombinerParameterfvNV =
      resolveEntry<PFNGLCOMBINERPARAMETERFVNVPROC>("glCombinerParameterfvNV");
  resolved.glCombinerParameteriNV =
      resolveEntry<PFNGLCOMBINERPARAMETERINVPROC>("glCombinerParameteriNV");
  resolved.glCombinerInputNV = resolveEntry<PFNGLCOMBINERINPUTNVPROC>("glCombinerInputNV");
  resolved.glCombinerOutputNV = resolveEntry<PFNGLCOMBINEROUTPUTNVPROC>("glCombinerOutputNV");
  resolved.glFinalCombinerInputNV =
      resolveEntry<PFNGLFINALCOMBINERINPUTNVPROC>("glFinalCombinerInputNV");
  if (resolved.glCombinerParameterfvNV == nullptr || resolved.glCombinerParameteriNV == nullptr ||
      resolved.glCombinerInputNV == nullptr || resolved.glCombinerOutputNV == nullptr ||
      resolved.glFinalCombinerInputNV == nullptr) {
    return false;
  }
  resolved.enableRegisterCombiners = &enableDriverCombiners;
  resolved.disableRegisterCombiners = &disableDriverCombiners;
  resolved.isRegisterCombinersEnabled = &isDriverCombinersEnabled;
  resolved.prepareCombinersForDraw = &prepareDriverCombinersForDraw;
  resolved.combinersEmulated = false;
  table = resolved;
  return true;
}

bool isRequiredExtensionPresent(const char* name) {
  if (isExtensionSupported(name)) return true;
  // The fallback counts for the combiner name alone: a driver without GL_EXT_texture_cube_map is
  // still refused when the fallback is available.
  return std::strcmp(name, kCombinersName) == 0 && isCombinerFallbackAvailable();
}

const char* findMissingExtension(ExtensionPresence isPresent) {
  // Table order decides the message: with both multitexture and the cube map missing, only the
  // multitexture line is reported.
  for (const RequiredExtension& required : kRequiredExtensions) {
    if (!isPresent(required.name)) return required.missingMessage;
  }
  return nullptr;
}

void checkExtensions() {
  const char* missing = findMissingExtension(&isRequiredExtensionPresent);
  if (missing != nullptr) fatalError(missing, stderr);
}

void resolveEntryPoints() {
  ExtensionTable table;
  table.glActiveTextureARB = resolveEntry<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB");
  table.glClientActiveTextureARB =
      resolveEntry<PFNGLCLIENTACTIVETEXTUREARBPROC>("glClientActiveTextureARB");
  // An advertised extension does not prove that its functions resolve, so the pointers are tested
  // again after checkExtensions has passed.
  if (table.glActiveTextureARB == nullptr || table.glClientActiveTextureARB == nullptr) {
    fatalError(kRequiredExtensions[kMultitextureIndex].missingMessage, stderr);
  }
  // The advertised name is tested before the lookup because some platforms return a non-null
  // address even for functions the driver does not support.
  const bool fromDriver = isExtensionSupported(kCombinersName) && resolveDriverCombiners(table);
  if (!fromDriver) {
    if (!isCombinerFallbackAvailable()) {
      fatalError(kRequiredExtensions[kCombinersIndex].missingMessage, stderr);
    }
    installCombinerFallback(table);
    table.combinersEmulated = true;
  }
  ext = table;
}

void initRenderer() {
  checkExtensions();
  resolveEntryPoints();

  glEnable(GL_NORMALIZE);
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);

  GLuint names[kTextureNameCount] = {0, 0};
  glGenTextures(kTextureNameCount, names);
  renderer.normalMapTexture = names[0];
  renderer.cubeMapTexture = names[1];

  loadNormalMaps(kStartupAtlasSizeIndex, kStartupMorphT);

  // Texture enables and bindings belong to the active unit, so each unit is selected before its
  // own calls.
  ext.glActiveTextureARB(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, renderer.normalMapTexture);

  ext.glActiveTextureARB(GL_TEXTURE1_ARB);
  glBindTexture(GL_TEXTURE_CUBE_MAP_EXT, renderer.cubeMapTexture);
  makeNormalizedVectorCubeMap(kCubeMapSize);
  glEnable(GL_TEXTURE_CUBE_MAP_EXT);

  // Unit 0 is made active again, so that later texture calls which select no unit reach the atlas
  // and not the cube map.
  ext.glActiveTextureARB(GL_TEXTURE0_ARB);
  setUpCombiners(kStartupCombinerProgramme);
}
