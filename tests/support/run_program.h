#pragma once

#include <string>
#include <vector>

// Result of running a program of the build to its end.
struct ProgramRun {
  int exitCode = -1;   // -1 when killed by a signal or not started
  std::string out;     // standard output
  std::string err;     // standard error
};

// Path of an executable built by this project, e.g. buildPath("prelune").
std::string buildPath(const std::string& name);

// Runs `argv` (argv[0] a path) in `workDir` with `extraEnv` entries
// ("NAME=value") added, feeding no input, and waits at most
// timeoutSeconds before killing it.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& workDir,
                      const std::vector<std::string>& extraEnv = {}, int timeoutSeconds = 60);

// A fresh empty directory under the system's temporary folder.
std::string makeTempDir(const std::string& prefix);
