/*
 * Checks what remains of a temporary folder once the process that made it, or a fork of that
 * process, has exited. A helper runs a piece of code in a child and passes the string it returns
 * back through a pipe, so the parent can inspect the folder afterwards.
 */
#include "tests/support/run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Runs `body` in a forked child that leaves through exit(), so the
// child's exit handlers run as a test process's would; returns what the
// child wrote to the pipe.
template <typename Body>
std::string runInChild(Body body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return std::string();
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    std::string said = body();
    ssize_t written = write(pipeEnds[1], said.data(), said.size());
    close(pipeEnds[1]);
    std::exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  // The parent must close its copy of the write end, or the read loop would never see the end of
  // the data.
  close(pipeEnds[1]);
  std::string said;
  char buffer[256];
  ssize_t got = 0;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) said.append(buffer, got);
  close(pipeEnds[0]);
  int status = 0;
  // Waiting comes after reading, so a child with much to write can't block on a full pipe.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return said;
}

TEST(MakeTempDir, TheFolderAndItsFilesGoWhenTheMakerExits) {
  std::string made = runInChild([] {
    std::string dir = makeTempDir("prelune-support");
    std::filesystem::create_directory(dir + "/inner");
    std::ofstream(dir + "/inner/file.txt") << "kept until exit\n";
    return dir;
  });
  ASSERT_FALSE(made.empty());
  EXPECT_FALSE(std::filesystem::exists(made)) << made;
}

TEST(MakeTempDir, AForkedChildLeavesItsParentsFoldersAlone) {
  std::string dir = makeTempDir("prelune-support");
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/file.txt") << "the parent's\n";
  runInChild([] { return std::string("done"); });
  EXPECT_TRUE(std::filesystem::exists(dir + "/file.txt"));
}

TEST(MakeTempDir, KeepsFoldersWhenAskedTo) {
  std::string made = runInChild([] {
    // Set in the child only, so the parent's environment and the other tests stay unchanged.
    setenv("PRELUNE_KEEP_TEST_DIRS", "1", 1);
    return makeTempDir("prelune-support");
  });
  ASSERT_FALSE(made.empty());
  EXPECT_TRUE(std::filesystem::is_directory(made)) << made;
  std::filesystem::remove_all(made);
}

}  // namespace
