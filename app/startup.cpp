/*
 * Provides the steps main runs between reading the command line and entering the GLUT loop. The
 * window comes before the renderer, the menus and the fixed GL state, because these need its GL
 * context or attach to it as the current window. The camera set here stays at the bottom of the
 * model-view stack, and each frame adds its rotations on top and removes them again.
 */
#include "app/startup.h"

#include <GL/freeglut.h>

#include <cstdio>

#include "app/callbacks.h"
#include "app/state.h"
#include "core/arguments.h"
#include "render/gl.h"
#include "render/renderer.h"

namespace {

constexpr const char* kHelpOption = "help";
// One table serves the parser, the lookup of --help and the printed option list, so a new option
// has to be entered here.
const std::vector<OptionSpec> kCommandLineOptions = {
    {kHelpOption, OptionKind::kFlag, "", "print this help and exit", 0, 0, "", 0, 'h'},
};

struct MenuEntry {
  const char* label;
  int value;
};

// GLUT passes the value, not the label or the position, to onSizeMenu.
constexpr MenuEntry kSizeMenuEntries[] = {
    {"1024x1024", kSizeMenu1024},
    {"512x512", kSizeMenu512},
    {"256x256", kSizeMenu256},
};

constexpr const char* kSizeSubmenuLabel = "Change Normal Map";

// Main menu entries before and after the size submenu.
constexpr MenuEntry kMainMenuHead[] = {
    {"Normal mapping", kMenuNormalMapping},
};
constexpr MenuEntry kMainMenuTail[] = {
    {"Start Morph", kMenuStartMorph},
    {"Stop Morph", kMenuStopMorph},
    {"Rotate Light", kMenuRotateLight},
    {"Show Path", kMenuShowPath},
    {"Linear/Bezier Interpolation", kMenuInterpolation},
    {"Quit", kMenuQuit},
};

// At the model's distance of 6 units this shows about 1.17 units above and below the centre (6 *
// tan 11 degrees).
constexpr double kFieldOfViewDegrees = 22.0;
constexpr double kAspect = 1.0;
constexpr double kNearPlane = 5.0;
constexpr double kFarPlane = 10.0;
// The eye stands at z = 3 and the model is moved to z = -3, so its origin lies 6 units away,
// between the planes at 5 and 10. Parts more than 1 unit nearer to the eye are clipped.
constexpr double kEyeDistance = 3.0;
constexpr double kModelOffset = -3.0;
constexpr GLfloat kClearColour[4] = {1.0f, 1.0f, 1.0f, 0.0f};
constexpr GLclampd kClearDepth = 1.0;
constexpr GLfloat kAccumClear[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Taking the array by reference lets N follow from the table, so no count has to be kept up to
// date.
template <std::size_t N>
void addMenuEntries(const MenuEntry (&entries)[N]) {
  for (const MenuEntry& entry : entries) glutAddMenuEntry(entry.label, entry.value);
}

}  // namespace

bool parseCommandLine(int argc, char** argv, CommandLine& commandLine, std::string& error) {
  const std::string program = argc > 0 ? argv[0] : "prelune";
  const std::string usage = " (usage: " + program + " [SCENE])";
  ParsedArguments parsed;
  if (!parseArguments(argc, argv, kCommandLineOptions, parsed, error)) {
    error = program + ": " + error + usage;
    return false;
  }
  // Checked before --help is looked at, so "--help a b" is an error that names 'b'.
  if (parsed.positionals.size() > 1) {
    error = program + ": unexpected argument '" + parsed.positionals[1] + "'" + usage;
    return false;
  }
  commandLine.showHelp = findOption(parsed, kCommandLineOptions, kHelpOption).given;
  // Without a positional argument the path keeps the default from CommandLine.
  if (!parsed.positionals.empty()) commandLine.scenePath = parsed.positionals.front();
  return true;
}

std::string commandLineUsage(const std::string& programName) {
  return "usage: " + programName + " [--help] [SCENE]\n"
         "Shows the morph of the scene file SCENE (default \"" + kDefaultSceneFile +
         "\").\n"
         "The normal-map images venus256.tga, tiger256.tga (and the 512 and 1024\n"
         "pairs) are read from the working directory. GLUT's own options, such as\n"
         "-display, are accepted before or between the arguments.\n" +
         formatOptionHelp(kCommandLineOptions);
}

void createViewerWindow() {
  glutInitWindowSize(kWindowWidth, kWindowHeight);
  // Once the id is set, onDisplay swaps buffers and requestRedisplay reaches GLUT.
  appState.windowId = glutCreateWindow(kWindowTitle);
}

void printStartupLines() {
  std::printf("%s\n", kStartupImageSizeLine);
  std::printf("%s\n", kStartupLevelLine);
  // Piped output is buffered in blocks; without the flush the lines could stay unseen while the
  // main loop runs.
  std::fflush(stdout);
}

void buildMenus() {
  // Built first because the main menu needs its id. Entries go to the menu created last, so each
  // menu is filled before the next is made.
  const int sizeMenu = glutCreateMenu(onSizeMenu);
  addMenuEntries(kSizeMenuEntries);

  glutCreateMenu(onMainMenu);
  addMenuEntries(kMainMenuHead);
  glutAddSubMenu(kSizeSubmenuLabel, sizeMenu);
  addMenuEntries(kMainMenuTail);
  glutAttachMenu(GLUT_RIGHT_BUTTON);
}

void startRenderer() {
  initRenderer();
  resetLight(appState);
}

void setFixedGlState() {
  glLightfv(GL_LIGHT0, GL_AMBIENT, appState.lightAmbient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, appState.lightDiffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, appState.lightSpecular);
  glEnable(GL_LIGHT0);
  // Starts off; drawScene enables it when normal mapping is off.
  glDisable(GL_LIGHTING);

  glMatrixMode(GL_PROJECTION);
  // Multiplies into the current matrix instead of replacing it, so a second call would stack two
  // projections.
  gluPerspective(kFieldOfViewDegrees, kAspect, kNearPlane, kFarPlane);
  glMatrixMode(GL_MODELVIEW);
  gluLookAt(0.0, 0.0, kEyeDistance, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
  // Comes after the camera and before drawScene's rotations, so the model turns about its own
  // origin.
  glTranslated(0.0, 0.0, kModelOffset);

  glEnable(GL_DEPTH_TEST);
  glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
  glClearDepth(kClearDepth);
  glClearAccum(kAccumClear[0], kAccumClear[1], kAccumClear[2], kAccumClear[3]);
}
