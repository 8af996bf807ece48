// The viewer: prelune [SCENE]. Loads the scene before any window exists,
// opens the window, sets up the renderer and hands over to GLUT.

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/callbacks.h"
#include "app/scene.h"
#include "app/startup.h"
#include "core/memory.h"
#include "render/renderer.h"

int main(int argc, char** argv) {
  keepLargeBlocksMapped();
  glutInit(&argc, argv);

  CommandLine commandLine;
  std::string error;
  if (!parseCommandLine(argc, argv, commandLine, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return EXIT_FAILURE;
  }
  if (commandLine.showHelp) {
    std::fputs(commandLineUsage(argv[0]).c_str(), stdout);
    return EXIT_SUCCESS;
  }

  glutInitDisplayMode(kDisplayMode);
  loadScene(commandLine.scenePath.c_str());
  createViewerWindow();
  registerCallbacks();
  startRenderer();
  printStartupLines();
  buildMenus();
  setFixedGlState();
  glutMainLoop();
  return EXIT_SUCCESS;
}
