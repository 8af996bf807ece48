#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Folders made by makeTempDir, each with the process that made it. A test
// that forks (death tests, runProgram before its exec) has a child that
// may run the exit handlers too; only the maker removes its folders.
struct TempDirRecord {
  std::string path;
  pid_t owner = 0;
};

std::mutex tempDirMutex;
std::vector<TempDirRecord> tempDirs;

void removeTempDirs() {
  if (std::getenv("PRELUNE_KEEP_TEST_DIRS") != nullptr) return;
  std::lock_guard<std::mutex> lock(tempDirMutex);
  pid_t self = getpid();
  for (const TempDirRecord& record : tempDirs) {
    if (record.owner != self) continue;
    std::error_code ignored;
    std::filesystem::remove_all(record.path, ignored);
  }
  tempDirs.clear();
}

}  // namespace

std::string buildPath(const std::string& name) {
  return std::string(PRELUNE_BUILD_DIR) + "/" + name;
}

std::string makeTempDir(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const char* made = mkdtemp(buffer.data());
  if (made == nullptr) return std::string();
  std::lock_guard<std::mutex> lock(tempDirMutex);
  static const bool registered = std::atexit(removeTempDirs) == 0;
  (void)registered;
  tempDirs.push_back({made, getpid()});
  return made;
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
