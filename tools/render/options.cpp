/*
 * Turns the command line into a RenderOptions and derives from it the morph parameters to draw,
 * the clip rate and the need for GL. parseRenderOptions leads: the option table drives the
 * parsing, readValues copies and checks single values, a default for the frames is filled in, and
 * checkCombinations judges the options together. That last step calls computeFrameTimes, so limits
 * and file names are tested on the same list the function returns for those options afterwards.
 * The functions share no changing state, just the table and the RenderOptions passed in.
 */
#include "tools/render/options.h"

#include <map>

#include "core/arguments.h"
#include "export/gltf.h"
#include "scene/place.h"
#include "patch/patch.h"
#include "render/atlas.h"
#include "tools/render/output_names.h"
#include "video/clip_writer.h"

namespace {

constexpr double kMorphStart = 0.0;
// The numbers in this text (101 frames, 60 and 50 per second, the atlas sizes) are typed out, so a
// change to the constants behind them has to be repeated here by hand.
constexpr const char* kHelpEpilogue =
    "\n"
    "Frames: --t 0,0.5,1 draws one frame at each morph parameter (still morph);\n"
    "--frames N starts the morph as \"Start Morph\" does and keeps the first N\n"
    "drawn frames (t = 0, 0.01, ..., clamped at 1). Without either, one frame at t = 0.\n"
    "--cycle N (with --frames) starts the morph again every N frames and moves the\n"
    "atlas to the next size (256, 512, 1024, 256, ...); it reports GL errors after\n"
    "every frame and prints the resident memory at every restart and at the end.\n"
    "--out PATTERN names one PNG per frame: %d, %0Nd or %Nd is the frame index\n"
    "(from 0), {t} the frame's t (\"0.25\"), %% a '%'.\n"
    "--obj FILE writes the surface at the first frame's t; alone it needs no GL.\n"
    "--gltf FILE writes the whole morph as glTF 2.0 morph targets and an animation\n"
    "named \"morph\" (FILE.glb binary, FILE.gltf with FILE.bin); alone it needs no GL.\n"
    "--video FILE writes the frames as one clip, by FILE's extension: .mp4 (H.264),\n"
    ".webm (VP9) or .gif (one palette made for the clip). Without --t or --frames\n"
    "it draws the viewer's whole morph, 101 frames from t = 0 to 1, at 60 frames per\n"
    "second (a GIF at 50: its delays are in hundredths of a second). --loop adds the\n"
    "way back, so the clip loops cleanly; it also applies to --out and --sheet.\n"
    "--bench runs a morph in 8 settings (levels 4 and the finest, normal mapping on\n"
    "and off, atlas 256 and 1024) and prints the time per frame and per stage.\n";

constexpr const char* kNotOneSize = "one of 256, 512, 1024";
constexpr int kRotationCount = 2; // degrees about Y, then X
constexpr const char* kNotSeconds = "a number of seconds above 0 and at most 86400";

// One row per option, used for parsing, for lookup by name and for the help text. The names must
// match the strings passed to findOption below and those in kNotWithBench. A range can be wider
// than what is accepted: 300 lies within the limits of --size, but readValues refuses it because
// it is no atlas size.
const std::vector<OptionSpec> kOptionTable = {
    {"data", OptionKind::kText, "DIR", "scene folder with veti.prl and the atlas images (default: .)",
     0, 0, "folder name"},
    {"t", OptionKind::kRealList, "LIST", "comma-separated morph parameters, each in 0..1",
     kMorphStart, kMorphEnd, "a morph parameter in 0..1", 0, 't', "times"},
    {"frames", OptionKind::kInt, "N", "run the morph from its start and keep N drawn frames", 1,
     kMaxFrameCount},
    {"cycle", OptionKind::kInt, "N",
     "with --frames: restart the morph and change the atlas size every N frames", 1,
     kMaxFrameCount},
    {"level", OptionKind::kInt, "N", "display level, 0 up to the scene's finest (default 4)", 0,
     kMaxSupportedLevel},
    {"no-normal-map", OptionKind::kFlag, "", "fixed-function lighting instead of normal mapping"},
    {"size", OptionKind::kInt, "SIZE", "normal-map atlas size: 256, 512 or 1024 (default 256)",
     kAtlasSizes[0].textureSize, kAtlasSizes[kAtlasSizeCount - 1].textureSize, kNotOneSize},
    {"light-angle", OptionKind::kReal, "RAD", "light angle about the Y axis in radians (default 0)",
     0, 0, "a number of radians"},
    {"rotate", OptionKind::kRealList, "DEGY,DEGX", "model rotation in degrees about Y, then X", 0,
     0, "DEGY,DEGX (two numbers of degrees)", kRotationCount},
    {"path", OptionKind::kFlag, "", "draw the paths of control vertices 11 and 12"},
    {"bezier", OptionKind::kFlag, "", "Bezier interpolation: vertices 11 and 12 follow every key"},
    {"width", OptionKind::kInt, "W", "image width in pixels (default 640)", 1, kMaxImageEdge},
    {"height", OptionKind::kInt, "H", "image height in pixels (default 640)", 1, kMaxImageEdge},
    {"out", OptionKind::kText, "PATTERN", "PNG file name pattern, one file per frame", 0, 0,
     "pattern"},
    {"sheet", OptionKind::kText, "FILE", "one PNG contact sheet of all frames, labelled with t", 0,
     0, "file name"},
    {"obj", OptionKind::kText, "FILE", "OBJ file of the surface at the first frame's t", 0, 0,
     "file name"},
    {"gltf", OptionKind::kText, "FILE", "glTF 2.0 file of the whole morph (.glb, or .gltf + .bin)",
     0, 0, "file name"},
    {"duration", OptionKind::kReal, "SECONDS", "glTF animation length, t = 0 to 1 (default 1.6667)",
     0, kMaxGltfSeconds, kNotSeconds},
    {"video", OptionKind::kText, "FILE", "one clip of all frames: .mp4, .webm or .gif", 0, 0,
     "file name"},
    {"fps", OptionKind::kInt, "N", "clip frames per second (default 60, GIF 50)", 1,
     kMaxClipFrameRate},
    {"loop", OptionKind::kFlag, "", "after the frames, the same frames backwards (a clean loop)"},
    {"bench", OptionKind::kFlag, "", "measure frame and stage times in 8 settings"},
    {"bench-frames", OptionKind::kInt, "N", "frames per benchmark setting (default 101)", 1,
     kMaxFrameCount},
    {"help", OptionKind::kFlag, "", "show this text"},
};

// Options --bench chooses itself, or that make no sense with it.
constexpr const char* kNotWithBench[] = {"t",     "frames", "out",      "sheet", "obj",
                                         "gltf",  "cycle",  "duration", "level", "no-normal-map",
                                         "size",  "video",  "fps",      "loop"};

// Expects options as readValues and the frame default in parseRenderOptions left them, with an
// --out pattern that checkOutputPattern has accepted. The first broken rule sets the error and
// ends the check. Some rules ask whether an option was typed, others look at the stored value; the
// former is needed where a default would hide the difference, as with gltfSeconds, which is above
// 0 even without --duration.
bool checkCombinations(const ParsedArguments& parsed, RenderOptions& options,
                       std::string& error) {
  const auto given = [&parsed](const char* name) {
    return findOption(parsed, kOptionTable, name).given;
  };
  if (given("t") && given("frames")) {
    error = "--t and --frames cannot be used together";
    return false;
  }
  // The benchmark leaves here before the output rules, since it is a job of its own and needs no
  // output file. Options outside the list, such as --width, --rotate or --bezier, stay allowed
  // with it.
  if (options.bench) {
    for (const char* name : kNotWithBench) {
      if (given(name)) {
        error = std::string("--") + name +
                " cannot be used with --bench (it chooses levels, normal mapping and "
                "atlas sizes itself)";
        return false;
      }
    }
    return true;
  }
  if (given("bench-frames")) {
    error = "--bench-frames needs --bench";
    return false;
  }
  if (given("duration") && options.gltfPath.empty()) {
    error = "--duration needs --gltf";
    return false;
  }
  if (options.cycleFrames > 0 && options.frameCount == 0) {
    error = "--cycle needs --frames";
    return false;
  }
  if (given("fps") && options.videoPath.empty()) {
    error = "--fps needs --video";
    return false;
  }
  if (options.loop && options.cycleFrames > 0) {
    error = "--loop cannot be used with --cycle";
    return false;
  }
  // The way back exists only in drawn frames. --obj takes the first frame's t and --gltf the whole
  // morph, so neither gives --loop anything to do.
  if (options.loop && options.outPattern.empty() && options.sheetPath.empty() &&
      options.videoPath.empty()) {
    error = "--loop needs --video, --out or --sheet";
    return false;
  }
  // Without --fps the rate is still 0 and passes. A rate without --video was refused above, so a
  // rate above 0 here belongs to a clip.
  if (findClipFormat(options.videoPath) == ClipFormat::kGif &&
      options.frameRate > kGifFrameRate) {
    error = "--fps: a GIF plays at most " + std::to_string(kGifFrameRate) +
            " frames per second (its delays are in hundredths of a second; browsers slow "
            "down delays under two)";
    return false;
  }
  if (options.outPattern.empty() && options.sheetPath.empty() && options.objPath.empty() &&
      options.gltfPath.empty() && options.cycleFrames == 0 && options.videoPath.empty()) {
    error = "nothing to do: give --out, --sheet, --video, --obj, --gltf, --cycle or --bench";
    return false;
  }
  // Counted with the way back of --loop: 600 forward frames become 600 + 598 = 1198, more than the
  // 1024 a sheet holds, although 600 alone would fit.
  const std::vector<double> frameTimes = computeFrameTimes(options);
  if (!options.sheetPath.empty() && frameTimes.size() > static_cast<std::size_t>(kMaxSheetFrames)) {
    error = "--sheet: " + std::to_string(frameTimes.size()) + " frames are more than a sheet holds (" +
            std::to_string(kMaxSheetFrames) + ")";
    return false;
  }
  if (options.outPattern.empty()) return true;
  // A single frame may have a fixed name such as "a.png"; with more frames each would overwrite
  // the one before.
  if (frameTimes.size() > 1 && !patternNamesFrames(options.outPattern)) {
    error = "--out: pattern \"" + options.outPattern + "\" names one file but " +
            std::to_string(frameTimes.size()) + " frames are drawn; add %d or {t}";
    return false;
  }
  // A placeholder alone does not make names differ, so every name is built and compared. With
  // "{t}", --t 0,0.5,1 --loop draws 0, 0.5, 1, 0.5, and frames 1 and 3 collide; a long --frames
  // run collides once the clock stays at 1. emplace keeps the first entry on a duplicate, so
  // entry->second is the earlier frame for the message.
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

// Copies the parsed values into options and checks what the table cannot express: the exact atlas
// sizes, the file extensions, the pattern syntax. Values are mostly assigned only when given, so
// that the defaults of RenderOptions survive; flags are set either way, as their absence is a
// value too. Rules between options wait for checkCombinations.
bool readValues(const ParsedArguments& parsed, RenderOptions& options, std::string& error) {
  const auto value = [&parsed](const char* name) -> const OptionValue& {
    return findOption(parsed, kOptionTable, name);
  };
  // Every input is a named option, so a bare word is refused; otherwise a forgotten "--out" before
  // a file name would pass unnoticed.
  if (!parsed.positionals.empty()) {
    error = "unexpected argument \"" + parsed.positionals.front() + "\"";
    return false;
  }
  if (value("data").given) options.dataDir = value("data").text;
  if (value("t").given) options.times = value("t").reals;
  if (value("frames").given) options.frameCount = value("frames").intValue;
  if (value("cycle").given) options.cycleFrames = value("cycle").intValue;
  if (value("level").given) options.level = value("level").intValue;
  if (value("size").given) {
    if (findAtlasSizeIndex(value("size").intValue) == kNoAtlasSize) {
      error = "--size: \"" + value("size").text + "\" is not " + kNotOneSize;
      return false;
    }
    options.textureSize = value("size").intValue;
  }
  if (value("light-angle").given) {
    options.lightAngle = value("light-angle").realValue;
    options.lightAngleGiven = true;
  }
  // Reading two elements relies on the count kRotationCount in the table row. The order is Y
  // first, then X: "30,10" turns 30 degrees about Y and 10 about X.
  if (value("rotate").given) {
    options.rotationY = static_cast<float>(value("rotate").reals[0]);
    options.rotationX = static_cast<float>(value("rotate").reals[1]);
  }
  if (value("width").given) options.width = value("width").intValue;
  if (value("height").given) options.height = value("height").intValue;
  // The syntax is settled here because checkCombinations later passes the pattern to
  // formatOutputName, which asserts on a '%' it does not know.
  if (value("out").given) {
    options.outPattern = value("out").text;
    if (!checkOutputPattern(options.outPattern, error)) return false;
  }
  if (value("sheet").given) options.sheetPath = value("sheet").text;
  if (value("obj").given) options.objPath = value("obj").text;
  if (value("gltf").given) {
    options.gltfPath = value("gltf").text;
    if (findGltfFormat(options.gltfPath) == GltfFormat::kUnknown) {
      error = "--gltf: \"" + options.gltfPath + "\" does not end in .glb or .gltf";
      return false;
    }
  }
  if (value("duration").given) {
    // The table's range includes 0; an animation needs some length.
    if (value("duration").realValue <= 0.0) {
      error = "--duration: \"" + value("duration").text + "\" is not " + kNotSeconds;
      return false;
    }
    options.gltfSeconds = value("duration").realValue;
  }
  if (value("video").given) {
    options.videoPath = value("video").text;
    if (findClipFormat(options.videoPath) == ClipFormat::kUnknown) {
      error = "--video: \"" + options.videoPath + "\" does not end in .mp4, .webm or .gif";
      return false;
    }
  }
  // The table's minimum is 1, so a stored 0 keeps meaning "not given" and clipFrameRate can choose
  // by format.
  if (value("fps").given) options.frameRate = value("fps").intValue;
  options.loop = value("loop").given;
  if (value("bench-frames").given) options.benchFrames = value("bench-frames").intValue;
  options.normalMapping = value("no-normal-map").given ? 0 : 1;
  options.showPath = value("path").given ? 1 : 0;
  options.interpolationMode =
      value("bezier").given ? InterpolationMode::kBezier : InterpolationMode::kLinear;
  options.bench = value("bench").given;
  options.help = value("help").given;
  return true;
}

}  // namespace

bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& options,
                        std::string& error) {
  // Starts from the defaults, so nothing from an earlier parse into the same object remains.
  options = RenderOptions{};
  ParsedArguments parsed;
  if (!parseArguments(argc, argv, kOptionTable, parsed, error)) return false;
  if (!readValues(parsed, options, error)) return false;
  // Help returns before the combination rules, or a lone --help would fail with "nothing to do".
  // Unreadable or bad values are still reported first.
  if (options.help) return true;
  // Has to come before checkCombinations, which counts and names the frames. Both tests are
  // needed: an explicit --t or --frames keeps its own frames even with --video.
  if (options.times.empty() && options.frameCount == 0) {
    // A clip shows the whole morph as the viewer plays it; a picture its start.
    if (!options.videoPath.empty()) {
      options.frameCount = kViewerMorphFrames;
    } else {
      options.times.push_back(kMorphStart);
    }
  }
  return checkCombinations(parsed, options, error);
}

// A frameCount above 0 replaces the times list; otherwise the list is used as given. --loop then
// extends either one.
std::vector<double> computeFrameTimes(const RenderOptions& options) {
  std::vector<double> times = options.times;
  if (options.frameCount > 0) {
    times.clear();
    double clock = kMorphStart;
    for (int frame = 0; frame < options.frameCount; ++frame) {
      // Frame 0 also meets this test, which changes nothing as the clock is already at the start.
      // With --frames 5 --cycle 3 the values are 0, 0.01, 0.02, 0, 0.01.
      if (options.cycleFrames > 0 && frame % options.cycleFrames == 0) clock = kMorphStart;
      const double drawn = clock < kMorphEnd ? clock : kMorphEnd;
      times.push_back(drawn);
      // Steps on from the clamped value, so once 1 is reached each later frame draws 1 again. The
      // values come from repeated addition, not frame * step, and can differ from that product in
      // the last digits.
      clock = drawn + kMorphStep;
    }
  }
  if (options.loop) {
    // Four frames run back over indices 2 and 1, leaving out both ends. One or two frames add
    // nothing, as the index starts at -1 or 0. The cast to int comes before the subtraction
    // because an unsigned size below 2 would wrap to a huge number.
    for (int frame = static_cast<int>(times.size()) - 2; frame > 0; --frame) {
      times.push_back(times[frame]);
    }
  }
  return times;
}

// Must give frameCount the same precedence over times as computeFrameTimes, or the split between
// forward and backward frames would be wrong. For 101 frames with --loop it returns 101 of the
// 200.
int countForwardFrames(const RenderOptions& options) {
  return options.frameCount > 0 ? options.frameCount : static_cast<int>(options.times.size());
}

int clipFrameRate(const RenderOptions& options) {
  if (options.frameRate > 0) return options.frameRate;
  return findClipFormat(options.videoPath) == ClipFormat::kGif ? kGifFrameRate
                                                                 : kViewerClipFrameRate;
}

std::string renderUsage() {
  return std::string("Renders Prelune scenes without a window, exports the surface as OBJ and\n"
                     "the morph as glTF, and measures frame times.\n\nusage: ") +
         kRenderProgramName + " [options]\n\n" + formatOptionHelp(kOptionTable) + kHelpEpilogue;
}

// Tests the outputs, not the frames: parseRenderOptions puts t = 0 into times even for a lone
// --obj, so a filled list does not mean that anything is drawn. --cycle counts by itself because
// it is accepted as a job without any output file.
bool needsGlContext(const RenderOptions& options) {
  return options.bench || !options.outPattern.empty() || !options.sheetPath.empty() ||
         !options.videoPath.empty() || options.cycleFrames > 0;
}
