/*
 * Runs an Xvfb server for a test, starts a program on it, and drives and photographs its windows
 * through command-line tools. startXServer must come first, because the display it records is
 * handed to the program and to the X commands. The program writes to capture files, which are read
 * afresh on each query, even while it runs. Waits poll against a steady-clock deadline, and a pid
 * of zero or less means there is no child left to signal or reap.
 */
#include "tests/app/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/run_program.h"

namespace {

constexpr int kPollMilliseconds = 50;
constexpr int kServerStartSeconds = 20;

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void sleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(int seconds) {
  return Clock::now() + std::chrono::seconds(seconds);
}

// An empty shot counts as black too, as no byte contradicts it.
bool isAllBlack(const Screenshot& shot) {
  for (std::uint8_t value : shot.rgb) {
    if (value != 0) return false;
  }
  return true;
}

}  // namespace

// Xvfb picks a free display itself and reports it through the pipe passed as -displayfd, so no
// number is fixed here. On failure the error text is set and no child is left behind.
bool startXServer(XServer& server, std::string& error) {
  int ready[2];
  if (pipe(ready) != 0) {
    error = "pipe failed";
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(devNull, 2);
    // The write end stays open across exec under its own number, since pipe() does not set
    // close-on-exec.
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
           "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit skips the exit handlers and stdio buffers that fork
    // copied from the test process.
    _exit(127);
  }
  // With the parent's copy closed, read returns 0 once Xvfb has gone; otherwise the end of the
  // pipe would never show.
  close(ready[1]);
  if (pid < 0) {
    close(ready[0]);
    error = "fork failed";
    return false;
  }
  server.pid = pid;

  // Xvfb writes the display number once it accepts clients.
  std::string number;
  const auto deadline = deadlineAfter(kServerStartSeconds);
  // A blocking read could outlast the deadline; now an empty pipe gives -1 and the loop sleeps and
  // tries again.
  fcntl(ready[0], F_SETFL, O_NONBLOCK);
  while (Clock::now() < deadline) {
    char ch = 0;
    const ssize_t got = read(ready[0], &ch, 1);
    if (got == 1) {
      if (ch == '\n') break;
      number.push_back(ch);
      continue;
    }
    if (got == 0) break;  // Xvfb ended
    sleepMilliseconds(kPollMilliseconds);
  }
  close(ready[0]);
  if (number.empty()) {
    error = "Xvfb did not report a display";
    stopXServer(server);
    return false;
  }
  // The bytes "99" and a newline become ":99".
  server.display = ":" + number;
  return true;
}

void stopXServer(XServer& server) {
  if (server.pid <= 0) return;
  kill(server.pid, SIGTERM);
  int status = 0;
  waitpid(server.pid, &status, 0);
  server.pid = -1;
}

// True means only that the fork worked. A failed chdir or exec shows up later as exit code 127
// from waitForExit. The first argument must be a path, because execv does not search PATH.
bool startProgram(const std::vector<std::string>& argv, const std::string& workDir,
                  const XServer& server, BackgroundProgram& program) {
  const std::string captureDir = makeTempDir("prelune-viewer-run");
  program.outPath = captureDir + "/out";
  program.errPath = captureDir + "/err";
  const pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(program.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(program.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
    setenv("DISPLAY", server.display.c_str(), 1);
#ifdef PRELUNE_KEEP_LIBRARIES
    setenv("LD_PRELOAD", PRELUNE_KEEP_LIBRARIES, 1);
#endif
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  program.pid = pid;
  return pid > 0;
}

// Reaps the child once and clears its pid, so later calls return true at once and exitCode keeps
// its value. Death by a signal gives -1. On timeout the program is left running, which lets a
// caller check that it is still alive.
bool waitForExit(BackgroundProgram& program, int timeoutSeconds) {
  if (program.pid <= 0) return true;
  const auto deadline = deadlineAfter(timeoutSeconds);
  int status = 0;
  while (Clock::now() < deadline) {
    const pid_t done = waitpid(program.pid, &status, WNOHANG);
    if (done == program.pid) {
      program.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      program.pid = -1;
      return true;
    }
    sleepMilliseconds(kPollMilliseconds);
  }
  return false;
}

void stopProgram(BackgroundProgram& program) {
  if (program.pid <= 0) return;
  // SIGKILL cannot be caught or ignored, so the wait below does not depend on the program's
  // cooperation.
  kill(program.pid, SIGKILL);
  int status = 0;
  waitpid(program.pid, &status, 0);
  program.pid = -1;
}

std::string programOutput(const BackgroundProgram& program) {
  return readWholeFile(program.outPath);
}

std::string programErrors(const BackgroundProgram& program) {
  return readWholeFile(program.errPath);
}

// The command goes through a shell, and the DISPLAY prefix reaches only its first simple command;
// longer scripts need wrapping in sh -c. Returns the exit status, or -1 if the shell could not be
// started or a signal ended it.
int runXCommand(const XServer& server, const std::string& command, std::string& out) {
  const std::string full = "DISPLAY=" + server.display + " " + command;
  out.clear();
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string waitForWindow(const XServer& server, const std::string& title,
                          int timeoutSeconds) {
  const auto deadline = deadlineAfter(timeoutSeconds);
  while (Clock::now() < deadline) {
    std::string out;
    // The title is used as a regular expression, anchored so that longer titles do not match.
    if (runXCommand(server, "xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null",
                    out) == 0) {
      std::istringstream lines(out);
      std::string id;
      if (lines >> id) return id;
    }
    sleepMilliseconds(kPollMilliseconds * 4);
  }
  return std::string();
}

bool waitForOutput(const BackgroundProgram& program, const std::string& text,
                   int timeoutSeconds) {
  const auto deadline = deadlineAfter(timeoutSeconds);
  while (Clock::now() < deadline) {
    if (programOutput(program).find(text) != std::string::npos) return true;
    sleepMilliseconds(kPollMilliseconds);
  }
  return false;
}

// Succeeds only when all four values were found; on failure the geometry may be partly
// overwritten. For "WIDTH=640" the key is the text before the equals sign and atoi reads 640 after
// it.
bool readWindowGeometry(const XServer& server, const std::string& windowId,
                        WindowGeometry& geometry) {
  std::string out;
  if (runXCommand(server, "xdotool getwindowgeometry --shell " + windowId, out) != 0) {
    return false;
  }
  std::istringstream lines(out);
  std::string line;
  int found = 0;
  while (std::getline(lines, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") geometry.x = value, ++found;
    if (key == "Y") geometry.y = value, ++found;
    if (key == "WIDTH") geometry.width = value, ++found;
    if (key == "HEIGHT") geometry.height = value, ++found;
  }
  return found == 4;
}

bool captureWindow(const XServer& server, const std::string& windowId, Screenshot& shot) {
  WindowGeometry geometry;
  if (!readWindowGeometry(server, windowId, geometry)) return false;
  const std::string dir = makeTempDir("prelune-shot");
  const std::string path = dir + "/shot.rgb";
  std::string out;
  const int status = runXCommand(
      server, "import -silent -window " + windowId + " -depth 8 rgb:" + path + " 2>/dev/null",
      out);
  if (status != 0) return false;
  const std::string bytes = readWholeFile(path);
  unlink(path.c_str());
  rmdir(dir.c_str());
  // Raw RGB has no header, so a 640 by 640 window must give exactly 1228800 bytes; any other
  // length is refused before the shot is touched.
  const std::size_t expected = static_cast<std::size_t>(geometry.width) * geometry.height * 3;
  if (bytes.size() != expected) return false;
  shot.width = geometry.width;
  shot.height = geometry.height;
  shot.rgb.assign(bytes.begin(), bytes.end());
  return true;
}

// Takes up to `attempts` pictures, 200 ms apart, until two in a row are identical and not all
// black. A black window may simply not be drawn yet. At least two attempts are needed to succeed,
// and the shot is set only on success.
bool captureSettled(const XServer& server, const std::string& windowId, Screenshot& shot,
                    int attempts) {
  Screenshot previous;
  if (!captureWindow(server, windowId, previous)) return false;
  for (int i = 1; i < attempts; ++i) {
    sleepMilliseconds(kPollMilliseconds * 4);
    Screenshot next;
    if (!captureWindow(server, windowId, next)) return false;
    if (!isAllBlack(next) && countDifferentPixels(previous, next) == 0) {
      shot = next;
      return true;
    }
    previous = next;
  }
  return false;
}

std::size_t countDifferentPixels(const Screenshot& a, const Screenshot& b) {
  // Shots of different sizes count every pixel of both, so 640 by 640 against 512 by 512 gives
  // 409600 + 262144 = 671744.
  if (a.width != b.width || a.height != b.height) return a.rgb.size() / 3 + b.rgb.size() / 3;
  std::size_t count = 0;
  for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) {
      ++count;
    }
  }
  return count;
}

std::size_t countNonWhitePixels(const Screenshot& shot) {
  std::size_t count = 0;
  // Steps by whole pixels; the bound keeps i + 2 inside the data, and an empty shot gives 0.
  for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
    if (shot.rgb[i] != 255 || shot.rgb[i + 1] != 255 || shot.rgb[i + 2] != 255) ++count;
  }
  return count;
}
