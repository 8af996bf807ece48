#pragma once

// Runs the real viewer on an X server of the test's own: an Xvfb started
// per test on a free display number, the viewer in the background with
// DISPLAY pointing at it, and the X tools (xdotool, xwininfo, import) that
// drive and watch it as a user would.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct XServer {
  pid_t pid = -1;
  std::string display;  // ":N"
};

// Starts Xvfb at 1024x768x24 on a display number it picks itself and waits
// until it accepts clients. Returns false with a message on failure.
bool startXServer(XServer& server, std::string& error);
void stopXServer(XServer& server);

// A program running in the background, its output captured in files.
struct BackgroundProgram {
  pid_t pid = -1;
  std::string outPath;
  std::string errPath;
  int exitCode = -1;  // set by waitForExit; -1 when killed by a signal
};

bool startProgram(const std::vector<std::string>& argv, const std::string& workDir,
                  const XServer& server, BackgroundProgram& program);
// Waits for the program to end; false if it is still running after the
// timeout.
bool waitForExit(BackgroundProgram& program, int timeoutSeconds);
// Kills the program if it still runs and reaps it.
void stopProgram(BackgroundProgram& program);
std::string programOutput(const BackgroundProgram& program);
std::string programErrors(const BackgroundProgram& program);

// Runs a shell command with DISPLAY set to the server; returns its exit
// status and puts its standard output in `out`.
int runXCommand(const XServer& server, const std::string& command, std::string& out);

// Waits until a window titled exactly `title` is mapped; returns its id or
// an empty string after the timeout.
std::string waitForWindow(const XServer& server, const std::string& title,
                          int timeoutSeconds);

// Waits until `text` appears in the program's standard output.
bool waitForOutput(const BackgroundProgram& program, const std::string& text,
                   int timeoutSeconds);

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
bool readWindowGeometry(const XServer& server, const std::string& windowId,
                        WindowGeometry& geometry);

// The window's pixels as RGB bytes, top row first.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};
bool captureWindow(const XServer& server, const std::string& windowId, Screenshot& shot);

// Takes screenshots until two in a row are identical (the picture has
// settled), at most `attempts` of them. A window whose every pixel is
// black has not been drawn yet (a busy machine can leave a slow build's
// first frame pending for a while), so such shots never count as settled.
bool captureSettled(const XServer& server, const std::string& windowId, Screenshot& shot,
                    int attempts = 50);

// Number of pixels whose colour differs between two shots of one size.
std::size_t countDifferentPixels(const Screenshot& a, const Screenshot& b);
std::size_t countNonWhitePixels(const Screenshot& shot);
