#pragma once

#include <cstdio>
#include <string>

// How every tool's run ends: kExitSuccess, or one line on standard error
// (or the stream a command was handed) and kExitFailure. Library code only
// returns findings; the tools turn them into these at the program's edge.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

// Writes `message` and a newline to `stream` and gives kExitFailure, so a
// failing step reads `return failWith(err, error);`.
inline int failWith(std::FILE* stream, const std::string& message) {
  std::fprintf(stream, "%s\n", message.c_str());
  return kExitFailure;
}
