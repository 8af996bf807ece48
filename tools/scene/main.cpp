// prelune-scene: makes the default scene and normal maps, and checks scene
// files with the viewer's own reader.
//
//   prelune-scene generate DIR [--rle]
//   prelune-scene check FILE
#include <cstdio>
#include <string>
#include <vector>

#include <cxxopts.hpp>

#include "tools/scene/check.h"
#include "tools/scene/generate.h"

constexpr const char* kProgramName = "prelune-scene";
constexpr const char* kUsage =
    "usage: prelune-scene generate DIR [--rle] | prelune-scene check FILE";
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr size_t kExpectedArguments = 2; // command and its path

// One line: what was wrong, then the usage in parentheses.
static int failUsage(const std::string& what) {
  std::fprintf(stderr, "%s: %s (%s)\n", kProgramName, what.c_str(), kUsage);
  return kExitFailure;
}

static int runGenerate(const std::string& dir, bool runLength) {
  std::string error;
  if (!generateSceneFiles(dir, runLength ? TgaEncoding::kRunLength : TgaEncoding::kRaw, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitFailure;
  }
  std::printf("%s: wrote the scene and six normal maps to %s\n", kProgramName, dir.c_str());
  return kExitSuccess;
}

static int runCheck(const std::string& path) {
  SceneSummary summary;
  std::string error;
  if (!checkScene(path.c_str(), summary, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitFailure;
  }
  std::fputs(formatSceneSummary(path.c_str(), summary).c_str(), stdout);
  return kExitSuccess;
}

int main(int argc, char** argv) {
  cxxopts::Options options(kProgramName, "Makes and checks Prelune scene files.");
  options.add_options()
      ("rle", "generate: write the normal maps run-length encoded (TGA type 10)")
      ("h,help", "print this help")
      ("arguments", "the command and its path", cxxopts::value<std::vector<std::string>>());
  options.parse_positional({"arguments"});
  options.positional_help("generate DIR [--rle] | check FILE");

  bool runLength = false;
  std::vector<std::string> arguments;
  try {
    const cxxopts::ParseResult result = options.parse(argc, argv);
    if (result.count("help") > 0) {
      std::fputs(options.help().c_str(), stdout);
      return kExitSuccess;
    }
    runLength = result.count("rle") > 0;
    if (result.count("arguments") > 0) {
      arguments = result["arguments"].as<std::vector<std::string>>();
    }
  } catch (const cxxopts::exceptions::exception& failure) {
    return failUsage(failure.what());
  }

  if (arguments.empty()) {
    return failUsage("missing command");
  }
  const std::string& command = arguments[0];
  if (command != "generate" && command != "check") {
    return failUsage("unknown command \"" + command + "\"");
  }
  if (arguments.size() != kExpectedArguments) {
    return failUsage(command + " takes exactly one path, found " +
                     std::to_string(arguments.size() - 1));
  }
  if (command == "check" && runLength) {
    return failUsage("--rle applies to generate only");
  }
  return command == "generate" ? runGenerate(arguments[1], runLength) : runCheck(arguments[1]);
}
