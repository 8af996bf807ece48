#pragma once

// GL tests that need the renderer set up as the viewer has it: the shared
// offscreen context, then initRenderer with a flat 256-texel atlas pair
// read from a scratch folder, once per test process.

#include <string>

#include "tests/support/gl_test.h"

class RendererTest : public GlTest {
 protected:
  static void SetUpTestSuite();
  // Puts appState back to its start-up values, keeping nothing of a scene,
  // and the matrices to identity.
  void SetUp() override;

  // The scratch folder holding venus256.tga and tiger256.tga (and the 512
  // pair); tests that change the atlas size load from here.
  static std::string atlasDir();
};

// Runs `action` with `dir` as the working directory, then returns to the
// one before.
void runInDirectory(const std::string& dir, void (*action)());
