#pragma once

#include <string>

#include "scene/check.h"

// Reads the scene file `path` with the viewer's scene reader and fills
// `summary` (summarizeScene). Returns false with the reader's one-line
// message when the file cannot be opened or read, or breaks a limit.
bool checkScene(const char* path, SceneSummary& summary, std::string& error);

// The summary as printed by the tool, several lines each ending in '\n';
// one of them starts "watertight: yes" or "watertight: no", followed by
// the reasons for that verdict.
std::string formatSceneSummary(const char* path, const SceneSummary& summary);
