#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The ffmpeg program run as a child process: it reads what this process
// sends on its standard input and writes its messages to a log file. Not
// for use by two threads at once on the same record.

constexpr int kNoProcess = -1;
constexpr int kNoDescriptor = -1;
constexpr const char* kEncoderProgram = "ffmpeg";

// The line every failure to start the encoder gives when no ffmpeg
// program is on the PATH.
constexpr const char* kEncoderMissingMessage =
    "video: the ffmpeg program was not found on the PATH (install the Debian package ffmpeg; "
    "scripts/setup.sh does)";

struct EncoderProcess {
  int processId = kNoProcess;
  int input = kNoDescriptor;  // our end of the child's standard input
  std::string logPath;        // the child's standard error
};

// Starts ffmpeg with `arguments` (without the program name), its standard
// input a socket that sendToEncoder writes to (closed at once when
// `takesInput` is false), its standard output discarded and its standard
// error written to `logPath`. Returns false with a one-line message when
// it cannot start (kEncoderMissingMessage when there is no ffmpeg).
bool startEncoder(const std::vector<std::string>& arguments, const std::string& logPath,
                  bool takesInput, EncoderProcess& encoder, std::string& error);

// Sends `count` bytes to the encoder's input, waiting while it is busy.
// Returns false with a message when the encoder no longer reads (it has
// ended, most likely with an error in its log). Never raises SIGPIPE.
bool sendToEncoder(EncoderProcess& encoder, const std::uint8_t* bytes, std::size_t count,
                   std::string& error);

// Closes the encoder's input and waits for it to end. Returns false with
// "ffmpeg failed (...): <last line of its log>" when it did not exit with
// status 0. The record is then back to no process.
bool finishEncoder(EncoderProcess& encoder, std::string& error);

// Ends the encoder at once (SIGKILL) and waits for it, if one runs.
void stopEncoder(EncoderProcess& encoder);
