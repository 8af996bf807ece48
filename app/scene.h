#pragma once

#include <string>

#include "app/state.h"

constexpr const char* kDefaultSceneFile = "veti.prl";
constexpr const char* kSceneNotFoundMessage = "file not found!";

// Reads the scene file `path` into state's scene members (maxLevel,
// patchCount, patches, controlMesh), gives every patch its tile
// coordinates for state's textureSize and tileInterior, and selects
// state's displayLevel on every patch. Numbers are separated by any white
// space; integers are optionally signed decimal digits, reals anything
// strtod reads whole except infinities and NaN; whatever follows the last
// corner triple is ignored. Besides every read, checks the limits the rest
// of the program relies on: L in 0..kMaxSupportedLevel, P >= 0, V >= 1,
// K >= 2, key times strictly ascending from at most 0 to exactly 1, every
// corner index in 0..V-1. Nothing is reserved from the counts, so a count
// larger than the file ends at the file's end. Returns false with a
// one-line message "scene: <path>: <field>: <what was found>" when the
// file cannot be read or breaks a limit; `state` is then left unchanged.
// A file that cannot be opened gives exactly kSceneNotFoundMessage.
bool readScene(const char* path, AppState& state, std::string& error);

// Loads `path` into appState; ends the program with the reader's message
// on failure.
void loadScene(const char* path = kDefaultSceneFile);
