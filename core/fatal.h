#pragma once

#include <cstdio>
#include <string>

// The one way to end the process from places that cannot return a finding
// (start-up deep in GL, GLUT callbacks). Writes `message` followed by a
// newline to `stream` and exits with code 1.
[[noreturn]] void fatalError(const std::string& message, std::FILE* stream = stderr);

// Ends the process normally with `code` after flushing the standard streams.
// Used by the quit key and the "Quit" menu entry.
[[noreturn]] void endProgram(int code);
