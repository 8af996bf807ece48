#pragma once

#include <string>

#include "app/state.h"

constexpr const char* kDefaultSceneFile = "veti.prl";
constexpr const char* kSceneNotFoundMessage = "file not found!";

// Reads the scene file `path` into state's scene members (maxLevel,
// patchCount, patches, controlMesh), gives every patch its tile
// coordinates for state's textureSize and tileInterior, and selects
// state's displayLevel on every patch. Returns false with a one-line
// message naming the file, the field and what was found when the file
// cannot be read or breaks a limit; `state` is then left unchanged.
// A file that cannot be opened gives exactly kSceneNotFoundMessage.
bool readScene(const char* path, AppState& state, std::string& error);

// Loads `path` into appState; ends the program with the reader's message
// on failure.
void loadScene(const char* path = kDefaultSceneFile);
