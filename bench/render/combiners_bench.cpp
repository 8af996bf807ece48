// Per-patch cost of the pass states with the combiner fallback, without
// drawing: what a normal-mapped patch pays before its two glBegin calls.
// "PassStates" is the GL state alone; "WithFallback" adds the fallback's
// pre-draw lookup; "AlternatingProgrammes" reloads programme 1 and 2 in
// turn, so every lookup rebuilds and hashes the state key (both programs
// stay cached, nothing compiles).

#include <benchmark/benchmark.h>

#include <string>

#include "render/combiner_fallback.h"
#include "render/combiners.h"
#include "render/extensions.h"
#include "render/offscreen.h"
#include "render/renderer_state.h"

namespace {

constexpr int kContextSize = 64;

OffscreenContext benchContext;  // made once, lives for the process

// One offscreen context for the whole run, textures enabled as the viewer
// has them. False with a message when no context can be made.
bool prepareContext(std::string& error) {
  if (benchContext.context != nullptr) return true;
  if (!makeOffscreenContext(kContextSize, kContextSize, benchContext, error)) return false;
  ext.glActiveTextureARB = &glActiveTexture;
  ext.glClientActiveTextureARB = &glClientActiveTexture;
  installCombinerFallback(ext);
  GLuint names[2] = {0, 0};
  glGenTextures(2, names);
  renderer.normalMapTexture = names[0];
  renderer.cubeMapTexture = names[1];
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_CUBE_MAP, renderer.cubeMapTexture);
  glEnable(GL_TEXTURE_CUBE_MAP);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, renderer.normalMapTexture);
  glEnable(GL_TEXTURE_2D);
  return true;
}

void PassStates(benchmark::State& state) {
  std::string error;
  if (!prepareContext(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    firstPassState();
    secondPassState();
  }
}
BENCHMARK(PassStates);

void WithFallback(benchmark::State& state) {
  std::string error;
  if (!prepareContext(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    firstPassState();
    ext.prepareCombinersForDraw();
    secondPassState();
    ext.prepareCombinersForDraw();
  }
  state.counters["compiles"] = combinerCompileCount();
}
BENCHMARK(WithFallback);

void AlternatingProgrammes(benchmark::State& state) {
  std::string error;
  if (!prepareContext(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    setUpCombiners(1);
    ext.prepareCombinersForDraw();
    firstPassState();
    ext.prepareCombinersForDraw();
  }
  state.counters["compiles"] = combinerCompileCount();
}
BENCHMARK(AlternatingProgrammes);

}  // namespace
