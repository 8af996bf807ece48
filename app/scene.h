#pragma once

#include <string>

#include "app/state.h"
#include "scene/scene_file.h"

constexpr const char* kSceneNotFoundMessage = "file not found!";

// Reads the scene file `path` with the scene reader (readScene), gives
// every patch its tile coordinates for state's textureSize and
// tileInterior, lowers state's displayLevel to the scene's finest level
// when it is above it, selects it on every patch and moves the
// scene into state.scene. Returns false with a one-line message when the file cannot
// be read or breaks a limit; `state` is then left unchanged. A file that
// cannot be opened gives exactly kSceneNotFoundMessage.
bool loadSceneFile(const char* path, AppState& state, std::string& error);

// What loadSceneFile does after reading: tile coordinates, display level
// (at most the scene's finest), and the move of `scene` into state.
void installScene(Scene& scene, AppState& state);

// Loads `path` into appState; ends the program with the reader's message
// on failure.
void loadScene(const char* path = kDefaultSceneFile);
