/*
 * Runs a program as a child process with its output streams sent to two files in a temporary
 * folder, polls until it ends or its time is up, then reads the files into the result and deletes
 * them. With files instead of pipes, the child can't block on a full pipe while the parent merely
 * waits.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace

std::string buildPath(const std::string& name) {
  return std::string(PRELUNE_BUILD_DIR) + "/" + name;
}

std::string makeTempDir(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const char* made = mkdtemp(buffer.data());
  return made != nullptr ? std::string(made) : std::string();
}

ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& workDir,
                      const std::vector<std::string>& extraEnv, int timeoutSeconds) {
  ProgramRun run;
  std::string captureDir = makeTempDir("prelune-run");
  std::string outPath = captureDir + "/out";
  std::string errPath = captureDir + "/err";

  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // _exit skips the exit handlers inherited from the parent. The code 127 reports a failed chdir
    // or execv, so a program that can't be started gives 127, not -1.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
    for (const std::string& entry : extraEnv) putenv(strdup(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return run;

  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // A second, blocking wait collects the killed child, which would otherwise remain a zombie.
      // Death by signal leaves exitCode at -1.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = readWholeFile(outPath);
  run.err = readWholeFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  rmdir(captureDir.c_str());
  return run;
}
