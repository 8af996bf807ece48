#include "tools/render/options.h"

#include <cxxopts.hpp>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>

#include "morph/frame.h"
#include "patch/patch.h"
#include "render/atlas.h"
#include "tools/render/output_names.h"

namespace {

constexpr double kMorphStart = 0.0;
constexpr char kListSeparator = ',';
constexpr const char* kShortTimeOption = "--t";
constexpr const char* kLongTimeOption = "--times";
constexpr const char* kTypographicQuotes[] = {"\u2018", "\u2019"};
constexpr const char* kHelpEpilogue =
    "\n"
    "Frames: --t 0,0.5,1 draws one frame at each morph parameter (still morph);\n"
    "--frames N starts the morph as \"Start Morph\" does and keeps the first N\n"
    "drawn frames (t = 0, 0.01, ..., clamped at 1). Without either, one frame at t = 0.\n"
    "--out PATTERN names one PNG per frame: %d, %0Nd or %Nd is the frame index\n"
    "(from 0), {t} the frame's t (\"0.25\"), %% a '%'.\n"
    "--obj FILE writes the surface at the first frame's t; alone it needs no GL.\n"
    "--bench runs a morph in 8 settings (levels 4 and the finest, normal mapping on\n"
    "and off, atlas 256 and 1024) and prints the time per frame and per stage.\n";

// cxxopts takes only names of two or more letters after "--", so "--t" is
// handed to it as its long form "--times".
std::vector<std::string> spellOutShortLongOptions(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    std::string argument = argv[i];
    if (i > 0 && argument == kShortTimeOption) {
      argument = kLongTimeOption;
    } else if (i > 0 && argument.rfind(std::string(kShortTimeOption) + "=", 0) == 0) {
      argument = kLongTimeOption + argument.substr(std::string(kShortTimeOption).size());
    }
    arguments.push_back(argument);
  }
  return arguments;
}

// cxxopts quotes names with typographic quotes; the program's messages
// keep to ASCII.
std::string plainQuotes(std::string text) {
  for (const char* quote : kTypographicQuotes) {
    std::size_t at = 0;
    const std::size_t length = std::string(quote).size();
    while ((at = text.find(quote, at)) != std::string::npos) text.replace(at, length, "\"");
  }
  return text;
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  std::string current;
  for (char c : text) {
    if (c == kListSeparator) {
      items.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  items.push_back(current);
  return items;
}

bool parseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

bool parseInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  if (parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool parseIntInRange(const char* option, const std::string& text, int lowest, int highest,
                     int& value, std::string& error) {
  if (!parseInt(text, value) || value < lowest || value > highest) {
    error = std::string("--") + option + ": \"" + text + "\" is not a whole number in " +
            std::to_string(lowest) + ".." + std::to_string(highest);
    return false;
  }
  return true;
}

bool parseTimes(const std::string& text, std::vector<double>& times, std::string& error) {
  times.clear();
  for (const std::string& item : splitList(text)) {
    double t = 0.0;
    if (!parseDouble(item, t) || t < kMorphStart || t > kMorphEnd) {
      error = "--t: \"" + item + "\" is not a morph parameter in 0..1";
      return false;
    }
    times.push_back(t);
  }
  return true;
}

bool parseRotation(const std::string& text, RenderOptions& options, std::string& error) {
  std::vector<std::string> items = splitList(text);
  double degreesY = 0.0;
  double degreesX = 0.0;
  if (items.size() != 2 || !parseDouble(items[0], degreesY) || !parseDouble(items[1], degreesX)) {
    error = "--rotate: \"" + text + "\" is not DEGY,DEGX (two numbers of degrees)";
    return false;
  }
  options.rotationY = static_cast<float>(degreesY);
  options.rotationX = static_cast<float>(degreesX);
  return true;
}

bool parseTextureSize(const std::string& text, int& size, std::string& error) {
  int value = 0;
  if (parseInt(text, value) && findAtlasSizeIndex(value) != kNoAtlasSize) {
    size = value;
    return true;
  }
  error = "--size: \"" + text + "\" is not one of 256, 512, 1024";
  return false;
}

cxxopts::Options makeParser() {
  cxxopts::Options parser(kRenderProgramName,
                          "Renders Prelune scenes without a window, exports the surface as "
                          "OBJ and measures frame times.");
  parser.custom_help("[options]");
  parser.add_options()
      ("data", "scene folder with veti.prl and the atlas images (default: .)",
       cxxopts::value<std::string>(), "DIR")
      ("t,times", "(--t LIST) comma-separated morph parameters, each in 0..1",
       cxxopts::value<std::string>(), "LIST")
      ("frames", "run the morph from its start and keep N drawn frames",
       cxxopts::value<std::string>(), "N")
      ("level", "display level, 0 up to the scene's finest (default 4)",
       cxxopts::value<std::string>(), "N")
      ("no-normal-map", "fixed-function lighting instead of normal mapping")
      ("size", "normal-map atlas size: 256, 512 or 1024 (default 256)",
       cxxopts::value<std::string>(), "SIZE")
      ("light-angle", "light angle about the Y axis in radians (default 0)",
       cxxopts::value<std::string>(), "RAD")
      ("rotate", "model rotation in degrees about Y, then X", cxxopts::value<std::string>(),
       "DEGY,DEGX")
      ("path", "draw the paths of control vertices 11 and 12")
      ("bezier", "interpolation mode 1: vertices 11 and 12 follow every key")
      ("width", "image width in pixels (default 640)", cxxopts::value<std::string>(), "W")
      ("height", "image height in pixels (default 640)", cxxopts::value<std::string>(), "H")
      ("out", "PNG file name pattern, one file per frame", cxxopts::value<std::string>(),
       "PATTERN")
      ("sheet", "one PNG contact sheet of all frames, labelled with t",
       cxxopts::value<std::string>(), "FILE")
      ("obj", "OBJ file of the surface at the first frame's t", cxxopts::value<std::string>(),
       "FILE")
      ("bench", "measure frame and stage times in 8 settings")
      ("bench-frames", "frames per benchmark setting (default 101)",
       cxxopts::value<std::string>(), "N")
      ("help", "show this text");
  return parser;
}

// Options --bench chooses itself, or that make no sense with it: the name
// cxxopts knows and the name the user typed.
struct OptionName {
  const char* key;
  const char* typed;
};
constexpr OptionName kNotWithBench[] = {
    {"times", "--t"},     {"frames", "--frames"}, {"out", "--out"},
    {"sheet", "--sheet"}, {"obj", "--obj"},       {"level", "--level"},
    {"no-normal-map", "--no-normal-map"},         {"size", "--size"}};

bool checkCombinations(const cxxopts::ParseResult& result, RenderOptions& options,
                       std::string& error) {
  if (result.count("times") != 0 && result.count("frames") != 0) {
    error = "--t and --frames cannot be used together";
    return false;
  }
  if (options.bench) {
    for (const OptionName& name : kNotWithBench) {
      if (result.count(name.key) != 0) {
        error = std::string(name.typed) +
                " cannot be used with --bench (it chooses levels, normal mapping and "
                "atlas sizes itself)";
        return false;
      }
    }
    return true;
  }
  if (result.count("bench-frames") != 0) {
    error = "--bench-frames needs --bench";
    return false;
  }
  if (options.outPattern.empty() && options.sheetPath.empty() && options.objPath.empty()) {
    error = "nothing to do: give --out, --sheet, --obj or --bench";
    return false;
  }
  const std::vector<double> frameTimes = computeFrameTimes(options);
  if (!options.sheetPath.empty() && frameTimes.size() > static_cast<std::size_t>(kMaxSheetFrames)) {
    error = "--sheet: " + std::to_string(frameTimes.size()) + " frames are more than a sheet holds (" +
            std::to_string(kMaxSheetFrames) + ")";
    return false;
  }
  if (options.outPattern.empty()) return true;
  if (frameTimes.size() > 1 && !patternNamesFrames(options.outPattern)) {
    error = "--out: pattern \"" + options.outPattern + "\" names one file but " +
            std::to_string(frameTimes.size()) + " frames are drawn; add %d or {t}";
    return false;
  }
  std::map<std::string, int> firstFrameOfName;
  for (std::size_t frame = 0; frame < frameTimes.size(); ++frame) {
    const std::string name =
        formatOutputName(options.outPattern, static_cast<int>(frame), frameTimes[frame]);
    auto [entry, added] = firstFrameOfName.emplace(name, static_cast<int>(frame));
    if (!added) {
      error = "--out: pattern \"" + options.outPattern + "\" gives frames " +
              std::to_string(entry->second) + " and " + std::to_string(frame) + " the same name \"" +
              name + "\"; add %d";
      return false;
    }
  }
  return true;
}

bool readValues(const cxxopts::ParseResult& result, RenderOptions& options, std::string& error) {
  auto text = [&result](const char* name) { return result[name].as<std::string>(); };
  if (result.count("data") != 0) {
    options.dataDir = text("data");
    if (options.dataDir.empty()) {
      error = "--data: the folder name is empty";
      return false;
    }
  }
  if (result.count("times") != 0 && !parseTimes(text("times"), options.times, error)) {
    return false;
  }
  if (result.count("frames") != 0 &&
      !parseIntInRange("frames", text("frames"), 1, kMaxFrameCount, options.frameCount, error)) {
    return false;
  }
  if (result.count("level") != 0 &&
      !parseIntInRange("level", text("level"), 0, kMaxSupportedLevel, options.level, error)) {
    return false;
  }
  if (result.count("size") != 0 && !parseTextureSize(text("size"), options.textureSize, error)) {
    return false;
  }
  if (result.count("light-angle") != 0) {
    if (!parseDouble(text("light-angle"), options.lightAngle)) {
      error = "--light-angle: \"" + text("light-angle") + "\" is not a number of radians";
      return false;
    }
    options.lightAngleGiven = true;
  }
  if (result.count("rotate") != 0 && !parseRotation(text("rotate"), options, error)) return false;
  if (result.count("width") != 0 &&
      !parseIntInRange("width", text("width"), 1, kMaxImageEdge, options.width, error)) {
    return false;
  }
  if (result.count("height") != 0 &&
      !parseIntInRange("height", text("height"), 1, kMaxImageEdge, options.height, error)) {
    return false;
  }
  if (result.count("out") != 0) {
    options.outPattern = text("out");
    if (!checkOutputPattern(options.outPattern, error)) return false;
  }
  if (result.count("sheet") != 0) {
    options.sheetPath = text("sheet");
    if (options.sheetPath.empty()) {
      error = "--sheet: the file name is empty";
      return false;
    }
  }
  if (result.count("obj") != 0) {
    options.objPath = text("obj");
    if (options.objPath.empty()) {
      error = "--obj: the file name is empty";
      return false;
    }
  }
  if (result.count("bench-frames") != 0 &&
      !parseIntInRange("bench-frames", text("bench-frames"), 1, kMaxFrameCount,
                       options.benchFrames, error)) {
    return false;
  }
  options.normalMapping = result.count("no-normal-map") != 0 ? 0 : 1;
  options.showPath = result.count("path") != 0 ? 1 : 0;
  options.interpolationMode =
      result.count("bezier") != 0 ? kPiecewiseInterpolation : kStraightInterpolation;
  options.bench = result.count("bench") != 0;
  options.help = result.count("help") != 0;
  return true;
}

}  // namespace

bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& options,
                        std::string& error) {
  options = RenderOptions{};
  cxxopts::Options parser = makeParser();
  try {
    std::vector<std::string> arguments = spellOutShortLongOptions(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    cxxopts::ParseResult result =
        parser.parse(static_cast<int>(pointers.size()), pointers.data());
    if (!result.unmatched().empty()) {
      error = "unexpected argument \"" + result.unmatched().front() + "\"";
      return false;
    }
    if (!readValues(result, options, error)) return false;
    if (options.help) return true;
    if (options.times.empty() && options.frameCount == 0) options.times.push_back(kMorphStart);
    return checkCombinations(result, options, error);
  } catch (const cxxopts::exceptions::exception& failure) {
    error = plainQuotes(failure.what());
    return false;
  }
}

std::vector<double> computeFrameTimes(const RenderOptions& options) {
  if (options.frameCount == 0) return options.times;
  std::vector<double> times;
  double clock = kMorphStart;
  for (int frame = 0; frame < options.frameCount; ++frame) {
    const double drawn = clock < kMorphEnd ? clock : kMorphEnd;
    times.push_back(drawn);
    clock = drawn + kMorphStep;
  }
  return times;
}

std::string renderUsage() { return makeParser().help() + kHelpEpilogue; }

bool needsGlContext(const RenderOptions& options) {
  return options.bench || !options.outPattern.empty() || !options.sheetPath.empty();
}
