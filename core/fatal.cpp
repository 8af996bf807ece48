/*
 * Prints and flushes the message, then leaves through the same std::exit call as a normal quit.
 */
#include "core/fatal.h"

#include <cstdlib>

void fatalError(const std::string& message, std::FILE* stream) {
  std::fprintf(stream, "%s\n", message.c_str());
  std::fflush(stream);
  endProgram(1);
}

void endProgram(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}
