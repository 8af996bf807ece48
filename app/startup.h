#pragma once

#include <GL/freeglut.h>

#include <string>

#include "app/scene.h"

// Pieces of the viewer's start-up sequence; main calls them in order.

constexpr unsigned kDisplayMode = GLUT_RGBA | GLUT_DOUBLE | GLUT_ACCUM | GLUT_ALPHA | GLUT_DEPTH;
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 640;
constexpr const char* kWindowTitle = "Prelune Demo";

// The two fixed start-up lines; constant texts, not formatted from state.
constexpr const char* kStartupImageSizeLine = "default image size: 256 x 256.";
constexpr const char* kStartupLevelLine = "default subdivision level: 4.";

// What the command line asks for, after glutInit has taken GLUT's own
// options out of it.
struct CommandLine {
  std::string scenePath = kDefaultSceneFile;
  bool showHelp = false;
};

// Parses `prelune [--help] [SCENE]`. Returns false with a one-line message
// for an unknown option or a second positional argument.
bool parseCommandLine(int argc, char** argv, CommandLine& commandLine, std::string& error);

// The short usage text printed by --help, several lines ending in '\n'.
std::string commandLineUsage(const std::string& programName);

// Opens the 640 by 640 window titled "Prelune Demo" and records its id in
// appState.windowId.
void createViewerWindow();

// Writes the two start-up lines to standard output and flushes it.
void printStartupLines();

// Builds the size submenu, then the main menu with the submenu as its
// second entry, and attaches the main menu to the right mouse button.
void buildMenus();

// Sets the renderer up (initRenderer: extensions, textures, the start-up
// atlas read from the working directory) and puts the light at its start
// (resetLight). Needs a current GL context.
void startRenderer();

// Light 0's colours (LIGHT0 on, LIGHTING off), the projection and the
// camera multiplied into the current matrices, depth test and the clear
// values. Expects both matrices at identity, as in a fresh context.
void setFixedGlState();
