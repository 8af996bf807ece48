// prelune-tga FILE [--raw OUT]: prints "WIDTHxHEIGHT COMPONENTS FORMAT" of
// the image as the viewer decodes it, or the reason it gets no image.
#include <cstdio>
#include <string>

#include "tools/tga/tga_tool.h"

int main(int argc, char** argv) {
  TgaToolOptions options;
  std::string error;
  if (!parseTgaToolOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (options.showHelp) {
    std::fputs(tgaToolUsage().c_str(), stdout);
    return 0;
  }
  std::string summary;
  if (!runTgaTool(options, summary, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", summary.c_str());
  return 0;
}
