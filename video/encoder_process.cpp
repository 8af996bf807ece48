/*
 * Runs ffmpeg as a child process and feeds it bytes over a socket pair. startEncoder fills an
 * EncoderProcess record that the other calls share: sendToEncoder writes to its descriptor, then
 * either finishEncoder lets the child end by itself or stopEncoder kills it. Both leave the record
 * with no descriptor and no process, so calling either again does nothing. The child's messages go
 * to the log file, which is read back only to explain a failed run.
 */
#include "video/encoder_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

extern char** environ;

namespace {

constexpr int kLogFileMode = 0600;
constexpr const char* kNullDevice = "/dev/null";

// The last line of the log that holds more than white space; empty when
// there is none.
std::string readLastLogLine(const std::string& logPath) {
  std::ifstream in(logPath);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  }
  // Trailing blanks and carriage returns are cut, so "Invalid data \r" gives "Invalid data". A log
  // that is absent or blank leaves `last` empty, and `end` is then npos.
  const std::size_t end = last.find_last_not_of(" \t\r");
  return end == std::string::npos ? last : last.substr(0, end + 1);
}

std::string describeExit(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

int waitForProcess(int processId) {
  int status = 0;
  // A signal handled in this process can interrupt the wait, which is then simply repeated.
  while (waitpid(processId, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

void closeInput(EncoderProcess& encoder) {
  if (encoder.input != kNoDescriptor) close(encoder.input);
  encoder.input = kNoDescriptor;
}

}  // namespace

bool startEncoder(const std::vector<std::string>& arguments, const std::string& logPath,
                  bool takesInput, EncoderProcess& encoder, std::string& error) {
  // The old descriptor and process id are overwritten here, so an earlier run on this record must
  // already be finished or stopped.
  encoder = EncoderProcess{};
  encoder.logPath = logPath;
  // A socket rather than a pipe: send() with MSG_NOSIGNAL reports a reader
  // that has gone away without raising SIGPIPE in the whole program.
  int ends[2] = {kNoDescriptor, kNoDescriptor};
  if (takesInput && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::string("video: cannot make the encoder's input: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (takesInput) {
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, kNullDevice, O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, kNullDevice, O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, kLogFileMode);
  // The pointers borrow the text of `arguments`, which must stay unchanged until the spawn call
  // returns. The closing null marks the end of the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kEncoderProgram));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t processId = kNoProcess;
  const int spawnError =
      posix_spawnp(&processId, kEncoderProgram, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy by now. Were this one kept open, send() would not notice that the
  // child had gone and could block once the buffer filled.
  if (takesInput) close(ends[1]);
  if (spawnError != 0) {
    if (takesInput) close(ends[0]);
    error = spawnError == ENOENT
                ? std::string(kEncoderMissingMessage)
                : std::string("video: cannot start ffmpeg: ") + std::strerror(spawnError);
    return false;
  }
  encoder.processId = processId;
  encoder.input = takesInput ? ends[0] : kNoDescriptor;
  return true;
}

bool sendToEncoder(EncoderProcess& encoder, const std::uint8_t* bytes, std::size_t count,
                   std::string& error) {
  std::size_t sent = 0;
  while (sent < count) {
    const ssize_t written = send(encoder.input, bytes + sent, count - sent, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = std::string("ffmpeg stopped reading its input (") + std::strerror(errno) + ")";
      return false;
    }
    // send() may take only part: with 100 bytes to go and 60 taken, the next round offers the
    // remaining 40.
    sent += static_cast<std::size_t>(written);
  }
  return true;
}

bool finishEncoder(EncoderProcess& encoder, std::string& error) {
  // Closing comes before waiting: the child sees the end of its input only then, and waiting first
  // could block forever.
  closeInput(encoder);
  if (encoder.processId == kNoProcess) return true;
  const int status = waitForProcess(encoder.processId);
  encoder.processId = kNoProcess;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  const std::string logLine = readLastLogLine(encoder.logPath);
  error = "ffmpeg failed (" + describeExit(status) + ")";
  if (!logLine.empty()) error += ": " + logLine;
  return false;
}

void stopEncoder(EncoderProcess& encoder) {
  closeInput(encoder);
  if (encoder.processId == kNoProcess) return;
  kill(encoder.processId, SIGKILL);
  // Even a killed child must be waited for, or it stays behind as a zombie.
  waitForProcess(encoder.processId);
  encoder.processId = kNoProcess;
}
