// prelune-tga FILE [--raw OUT]: prints "WIDTHxHEIGHT COMPONENTS FORMAT" of
// the image as the viewer decodes it, or the reason it gets no image.
#include <cstdio>
#include <string>

#include "tools/tga/tga_tool.h"
#include "tools/tool_exit.h"

int main(int argc, char** argv) {
  TgaToolOptions options;
  std::string error;
  if (!parseTgaToolOptions(argc, argv, options, error)) return failWith(stderr, error);
  if (options.showHelp) {
    std::fputs(tgaToolUsage().c_str(), stdout);
    return kExitSuccess;
  }
  std::string summary;
  if (!runTgaTool(options, summary, error)) return failWith(stderr, error);
  std::printf("%s\n", summary.c_str());
  return kExitSuccess;
}
