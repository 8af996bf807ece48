/*
 * Checks how command lines become RenderOptions, which error text a rejected one gives, and which
 * frame times, frame counts and frame rates follow from an accepted one. The tests go through the
 * parse helper, which builds an argv, and then look at the options directly or pass them to
 * needsGlContext, computeFrameTimes, countForwardFrames or clipFrameRate. Several tests parse more
 * than once into the same options object, so they also depend on a parse leaving nothing behind
 * from the one before.
 */
#include "tools/render/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the parser on the arguments alone, so the tests need not spell out the program name. The
// strings belong to the caller and often die with the calling statement, so checks made afterwards
// rely on options owning its text.
bool parse(const std::vector<std::string>& arguments, RenderOptions& options,
           std::string& error) {
  // The program name fills argv[0], as in a real main, and is counted in argc.
  std::vector<const char*> argv = {kRenderProgramName};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return parseRenderOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// --obj is given only because a command line that asks for no output is rejected; the other
// settings keep their defaults.
TEST(RenderOptions, DefaultsAreTheViewersStartUpValues) {
  RenderOptions options;
  std::string error;
  ASSERT_TRUE(parse({"--obj", "a.obj"}, options, error)) << error;
  EXPECT_EQ(options.dataDir, ".");
  EXPECT_EQ(options.times, std::vector<double>{0.0});
  // Zero can stand for "no --frames" because the option itself accepts only 1..100000.
  EXPECT_EQ(options.frameCount, 0);
  // Level 0 is a valid choice, so an absent --level needs a value of its own.
  EXPECT_EQ(options.level, kLevelNotGiven);
  EXPECT_EQ(options.normalMapping, 1);
  EXPECT_EQ(options.textureSize, 256);
  EXPECT_EQ(options.width, 640);
  EXPECT_EQ(options.height, 640);
  EXPECT_EQ(options.showPath, 0);
  EXPECT_EQ(options.interpolationMode, InterpolationMode::kLinear);
  EXPECT_FALSE(options.lightAngleGiven);
  EXPECT_FALSE(options.bench);
  // Writing an OBJ file draws nothing, so no GL context is needed. --out, --sheet, --video,
  // --cycle and --bench do need one.
  EXPECT_FALSE(needsGlContext(options));
}

// The values given here differ from the defaults checked above, so a setting that was parsed but
// not stored would show up.
TEST(RenderOptions, ReadsEverySetting) {
  RenderOptions options;
  std::string error;
  ASSERT_TRUE(parse({"--data", "scenes/a", "--t", "0,0.25,1", "--level", "3", "--no-normal-map",
                     "--size", "1024", "--light-angle", "1.5", "--rotate", "30,-12.5", "--path",
                     "--bezier", "--width", "320", "--height", "200", "--out", "f%03d.png",
                     "--sheet", "s.png", "--obj", "o.obj"},
                    options, error))
      << error;
  EXPECT_EQ(options.dataDir, "scenes/a");
  EXPECT_EQ(options.times, (std::vector<double>{0.0, 0.25, 1.0}));
  EXPECT_EQ(options.level, 3);
  EXPECT_EQ(options.normalMapping, 0);
  EXPECT_EQ(options.textureSize, 1024);
  EXPECT_TRUE(options.lightAngleGiven);
  EXPECT_DOUBLE_EQ(options.lightAngle, 1.5);
  // --rotate takes the Y angle first and the X angle second, so swapping the two numbers would
  // fail here.
  EXPECT_FLOAT_EQ(options.rotationY, 30.0f);
  EXPECT_FLOAT_EQ(options.rotationX, -12.5f);
  EXPECT_EQ(options.showPath, 1);
  EXPECT_EQ(options.interpolationMode, InterpolationMode::kBezier);
  EXPECT_EQ(options.width, 320);
  EXPECT_EQ(options.height, 200);
  EXPECT_EQ(options.outPattern, "f%03d.png");
  EXPECT_EQ(options.sheetPath, "s.png");
  EXPECT_EQ(options.objPath, "o.obj");
  EXPECT_TRUE(needsGlContext(options));
}

TEST(RenderOptions, GltfExportAloneNeedsNoGl) {
  RenderOptions options;
  std::string error;
  // The upper-case extension shows that .glb is matched without regard to case, while the path
  // keeps its spelling.
  ASSERT_TRUE(parse({"--gltf", "out/m.GLB", "--level", "2"}, options, error)) << error;
  EXPECT_EQ(options.gltfPath, "out/m.GLB");
  // Without --duration the clip lasts 100 / 60, about 1.667 seconds.
  EXPECT_DOUBLE_EQ(options.gltfSeconds, 100.0 / 60.0);
  EXPECT_FALSE(needsGlContext(options));

  // Adding --out to the export brings the need for GL back, since frames are now drawn as well.
  ASSERT_TRUE(parse({"--gltf", "m.gltf", "--duration", "2.5", "--out", "f.png"}, options, error))
      << error;
  EXPECT_DOUBLE_EQ(options.gltfSeconds, 2.5);
  EXPECT_TRUE(needsGlContext(options));
}

TEST(RenderOptions, AcceptsTheSpellingsOfTheMorphParameterList) {
  // The second spelling is one argument with the value after '='; the others pass the value as an
  // argument of its own.
  static const std::vector<std::string> kSpellings[] = {
      {"--t", "0.5,1"}, {"--t=0.5,1"}, {"-t", "0.5,1"}, {"--times", "0.5,1"}};
  for (const std::vector<std::string>& spelling : kSpellings) {
    SCOPED_TRACE(spelling.front());
    RenderOptions options;
    std::string error;
    std::vector<std::string> arguments = spelling;
    // A list of times alone is rejected as "nothing to do", so each spelling gets an output to go
    // with it.
    arguments.insert(arguments.end(), {"--sheet", "s.png"});
    ASSERT_TRUE(parse(arguments, options, error)) << error;
    EXPECT_EQ(options.times, (std::vector<double>{0.5, 1.0}));
  }
}

TEST(RenderOptions, FramesAndBench) {
  RenderOptions options;
  std::string error;
  ASSERT_TRUE(parse({"--frames", "11", "--out", "f{t}.png"}, options, error)) << error;
  EXPECT_EQ(options.frameCount, 11);
  // --frames clears the default list {0.0}, so the times come from the morph clock and not from a
  // list.
  EXPECT_TRUE(options.times.empty());

  // --bench counts as something to do without any output option. It accepts --width, though it
  // refuses options such as --t and --size that it sets itself.
  ASSERT_TRUE(parse({"--bench", "--bench-frames", "5", "--width", "100"}, options, error))
      << error;
  EXPECT_TRUE(options.bench);
  EXPECT_EQ(options.benchFrames, 5);
  EXPECT_TRUE(needsGlContext(options));

  ASSERT_TRUE(parse({"--bench"}, options, error)) << error;
  // options still held 5 from the parse above, so the default has to be put back when
  // --bench-frames is absent.
  EXPECT_EQ(options.benchFrames, kDefaultBenchFrames);

  // --cycle alone is something to do: it draws.
  ASSERT_TRUE(parse({"--frames", "20000", "--cycle", "250"}, options, error)) << error;
  EXPECT_EQ(options.cycleFrames, 250);
  EXPECT_TRUE(needsGlContext(options));
}

// Each case must be refused with a message of a single line. Exact texts are part of the check, so
// rewording a message in the parser means changing it here too.
TEST(RenderOptions, BadCommandLinesGiveOneLineMessages) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* message; // exact, or a part of it when it starts with '~'
  };
  // Some cases rest on arithmetic. 102 clock frames end with t = 1 at both 100 and 101, so {t}
  // names f1.png twice. Looping 0, 0.5, 1 gives 0, 0.5, 1, 0.5, so frames 1 and 3 collide. GIF
  // delays are whole hundredths of a second, and a delay of 2 gives 100 / 2 = 50 frames per
  // second. "nan" needs its own case because NaN compares false with both bounds. "-0.1" after --t
  // is read as its value, not as another option.
  static const Case kCases[] = {
      {"unknown option", {"--bogus", "--obj", "a"}, "~bogus"},
      {"missing value", {"--obj"}, "~obj"},
      {"stray argument", {"--obj", "a", "extra"}, "unexpected argument \"extra\""},
      {"nothing to do", {"--t", "0.5"},
       "nothing to do: give --out, --sheet, --video, --obj, --gltf, --cycle or --bench"},
      {"t above 1", {"--t", "0,1.5", "--obj", "a"}, "--t: \"1.5\" is not a morph parameter in 0..1"},
      {"t negative", {"--t", "-0.1", "--obj", "a"},
       "--t: \"-0.1\" is not a morph parameter in 0..1"},
      {"t not a number", {"--t", "0,x", "--obj", "a"},
       "--t: \"x\" is not a morph parameter in 0..1"},
      {"t empty item", {"--t", "0,,1", "--obj", "a"}, "--t: \"\" is not a morph parameter in 0..1"},
      {"t nan", {"--t", "nan", "--obj", "a"}, "--t: \"nan\" is not a morph parameter in 0..1"},
      {"t and frames", {"--t", "0", "--frames", "3", "--obj", "a"},
       "--t and --frames cannot be used together"},
      {"frames zero", {"--frames", "0", "--obj", "a"},
       "--frames: \"0\" is not a whole number in 1..100000"},
      {"frames fraction", {"--frames", "2.5", "--obj", "a"},
       "--frames: \"2.5\" is not a whole number in 1..100000"},
      {"level negative", {"--level", "-1", "--obj", "a"},
       "--level: \"-1\" is not a whole number in 0..8"},
      {"level too fine", {"--level", "9", "--obj", "a"},
       "--level: \"9\" is not a whole number in 0..8"},
      {"size", {"--size", "300", "--obj", "a"}, "--size: \"300\" is not one of 256, 512, 1024"},
      {"light angle", {"--light-angle", "west", "--obj", "a"},
       "--light-angle: \"west\" is not a number of radians"},
      {"rotate one number", {"--rotate", "30", "--obj", "a"},
       "--rotate: \"30\" is not DEGY,DEGX (two numbers of degrees)"},
      {"rotate three numbers", {"--rotate", "1,2,3", "--obj", "a"},
       "--rotate: \"1,2,3\" is not DEGY,DEGX (two numbers of degrees)"},
      {"width zero", {"--width", "0", "--obj", "a"},
       "--width: \"0\" is not a whole number in 1..8192"},
      {"height huge", {"--height", "100000", "--obj", "a"},
       "--height: \"100000\" is not a whole number in 1..8192"},
      {"bad out pattern", {"--out", "f%s.png"},
       "--out: pattern \"f%s.png\": '%' at character 2 is not %d, %0Nd, %Nd or %%"},
      {"out names one file", {"--t", "0,1", "--out", "f.png"},
       "--out: pattern \"f.png\" names one file but 2 frames are drawn; add %d or {t}"},
      {"out repeats a name", {"--t", "0.5,0.25,0.5", "--out", "f{t}.png"},
       "--out: pattern \"f{t}.png\" gives frames 0 and 2 the same name \"f0.5.png\"; add %d"},
      {"out repeats the clamped end", {"--frames", "102", "--out", "f{t}.png"},
       "--out: pattern \"f{t}.png\" gives frames 100 and 101 the same name \"f1.png\"; add %d"},
      {"sheet too large", {"--frames", "1025", "--sheet", "s.png"},
       "--sheet: 1025 frames are more than a sheet holds (1024)"},
      {"bench with t", {"--bench", "--t", "0.5"},
       "--t cannot be used with --bench (it chooses levels, normal mapping and atlas sizes "
       "itself)"},
      {"bench with size", {"--bench", "--size", "512"},
       "--size cannot be used with --bench (it chooses levels, normal mapping and atlas sizes "
       "itself)"},
      {"bench frames alone", {"--bench-frames", "3", "--obj", "a"}, "--bench-frames needs --bench"},
      {"bench frames zero", {"--bench", "--bench-frames", "0"},
       "--bench-frames: \"0\" is not a whole number in 1..100000"},
      {"empty data", {"--data", "", "--obj", "a"}, "--data: the folder name is empty"},
      {"gltf without its extension", {"--gltf", "m.obj"},
       "--gltf: \"m.obj\" does not end in .glb or .gltf"},
      {"duration alone", {"--duration", "2", "--obj", "a"}, "--duration needs --gltf"},
      {"duration negative", {"--gltf", "m.glb", "--duration", "-1"},
       "--duration: \"-1\" is not a number of seconds above 0 and at most 86400"},
      {"duration not a number", {"--gltf", "m.glb", "--duration", "long"},
       "--duration: \"long\" is not a number of seconds above 0 and at most 86400"},
      {"bench with gltf", {"--bench", "--gltf", "m.glb"},
       "--gltf cannot be used with --bench (it chooses levels, normal mapping and atlas sizes "
       "itself)"},
      {"cycle without frames", {"--cycle", "5"}, "--cycle needs --frames"},
      {"cycle zero", {"--frames", "9", "--cycle", "0"}, "--cycle: \"0\" is not a whole number in 1..100000"},
      {"cycle with bench", {"--bench", "--cycle", "5"},
       "--cycle cannot be used with --bench (it chooses levels, normal mapping and atlas sizes "
       "itself)"},
      {"video of no known format", {"--video", "morph.avi"},
       "--video: \"morph.avi\" does not end in .mp4, .webm or .gif"},
      {"video without extension", {"--video", "morph"},
       "--video: \"morph\" does not end in .mp4, .webm or .gif"},
      {"fps alone", {"--fps", "30", "--out", "f%d.png", "--frames", "2"}, "--fps needs --video"},
      {"fps zero", {"--video", "m.mp4", "--fps", "0"},
       "--fps: \"0\" is not a whole number in 1..240"},
      {"gif faster than its delays", {"--video", "m.gif", "--fps", "60"},
       "--fps: a GIF plays at most 50 frames per second (its delays are in hundredths of a "
       "second; browsers slow down delays under two)"},
      {"loop with nothing drawn", {"--loop", "--obj", "a"}, "--loop needs --video, --out or --sheet"},
      {"loop with cycle", {"--loop", "--frames", "9", "--cycle", "3"},
       "--loop cannot be used with --cycle"},
      {"loop repeats t names", {"--loop", "--t", "0,0.5,1", "--out", "f{t}.png"},
       "--out: pattern \"f{t}.png\" gives frames 1 and 3 the same name \"f0.5.png\"; add %d"},
      {"video with bench", {"--bench", "--video", "m.mp4"},
       "--video cannot be used with --bench (it chooses levels, normal mapping and atlas sizes "
       "itself)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RenderOptions options;
    std::string error;
    // EXPECT rather than ASSERT lets the remaining cases run after one fails.
    EXPECT_FALSE(parse(c.arguments, options, error));
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    if (c.message[0] == '~') {
      // The + 1 skips the '~' marker, which is not part of the expected text.
      EXPECT_NE(error.find(c.message + 1), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, c.message);
    }
  }
}

TEST(RenderOptions, FrameTimesFollowTheListOrTheMorphClock) {
  RenderOptions options;
  std::string error;
  ASSERT_TRUE(parse({"--t", "0.5,0.25", "--obj", "a"}, options, error)) << error;
  // The list is used in the order given: 0.5 stays ahead of 0.25, with no sorting.
  EXPECT_EQ(computeFrameTimes(options), (std::vector<double>{0.5, 0.25}));

  // From "Start Morph" the clock adds 0.01 per frame; the 101st frame is
  // clamped to exactly 1 and every later one stays there.
  ASSERT_TRUE(parse({"--frames", "103", "--obj", "a"}, options, error)) << error;
  // The earlier parse left a list of two times in options; 103 clock times appear only if --frames
  // replaces it.
  const std::vector<double> times = computeFrameTimes(options);
  ASSERT_EQ(times.size(), 103u);
  double sum = 0.0;
  for (int frame = 0; frame < 100; ++frame) {
    SCOPED_TRACE(frame);
    // The comparison is exact on purpose. The clock adds 0.01 again and again, and computing frame
    // * 0.01 instead would round differently for some frames.
    EXPECT_EQ(times[frame], sum);
    sum += 0.01;
  }
  // A hundred rounded additions land slightly above 1, which is why frame 100 needs the clamp to
  // be exactly 1.
  EXPECT_GT(sum, 1.0);
  EXPECT_EQ(times[100], 1.0);
  EXPECT_EQ(times[101], 1.0);
  EXPECT_EQ(times[102], 1.0);

  // --cycle starts the clock again every N frames.
  ASSERT_TRUE(parse({"--frames", "7", "--cycle", "3"}, options, error)) << error;
  // The literals can be compared exactly because 0.01 + 0.01 only doubles a binary value and so
  // equals 0.02. The seventh frame begins a third cycle at 0.
  EXPECT_EQ(computeFrameTimes(options), (std::vector<double>{0, 0.01, 0.02, 0, 0.01, 0.02, 0}));
}

// With neither --t nor --frames, a video covers the clock from 0 to 1: 101 frames, both ends
// included. The rate defaults to 60, or to 50 for a GIF.
TEST(RenderOptions, VideoDefaultsToTheViewersWholeMorph) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int frameCount;           // forward frames
    // A loop of n forward frames adds n - 2 on the way back, for n of at least 2. So 101 becomes
    // 101 + 99 = 200, while a list of two has nothing between its ends and stays at 2.
    std::size_t frameTotal;   // with the way back
    int frameRate;
  };
  const Case kCases[] = {
      {"mp4 alone", {"--video", "m.mp4"}, 101, 101, 60},
      {"webm alone", {"--video", "out/m.WEBM"}, 101, 101, 60},
      {"gif alone", {"--video", "m.gif"}, 101, 101, 50},
      {"gif at its fastest", {"--video", "m.gif", "--fps", "50"}, 101, 101, 50},
      {"mp4 slower", {"--video", "m.mp4", "--fps", "24", "--frames", "30"}, 30, 30, 24},
      {"gif loop", {"--video", "m.gif", "--loop"}, 101, 200, 50},
      {"loop of a list", {"--video", "m.mp4", "--t", "0,1", "--loop"}, 2, 2, 60},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RenderOptions options;
    std::string error;
    // ASSERT leaves the whole test at the first rejected case, since the counts below mean nothing
    // for options that failed to parse.
    ASSERT_TRUE(parse(c.arguments, options, error)) << error;
    // This count leaves out the way back even with --loop; the size of computeFrameTimes includes
    // it.
    EXPECT_EQ(countForwardFrames(options), c.frameCount);
    EXPECT_EQ(computeFrameTimes(options).size(), c.frameTotal);
    EXPECT_EQ(clipFrameRate(options), c.frameRate);
    EXPECT_TRUE(needsGlContext(options));
  }
}

// When the clip plays round, the last frame is followed by the first, so repeating either end
// would hold that picture for two frames.
TEST(RenderOptions, LoopRunsBackWithoutRepeatingEitherEnd) {
  RenderOptions options;
  std::string error;
  ASSERT_TRUE(parse({"--t", "0.1,0.2,0.3,0.4", "--loop", "--sheet", "s.png"}, options, error))
      << error;
  // The way back visits only the inner times, 0.3 and 0.2, and stops before 0.1, which the next
  // round shows first.
  EXPECT_EQ(computeFrameTimes(options), (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.3, 0.2}));
  ASSERT_TRUE(parse({"--t", "0.7", "--loop", "--sheet", "s.png"}, options, error)) << error;
  // A single time has no way back, so the loop leaves it as one frame.
  EXPECT_EQ(computeFrameTimes(options), (std::vector<double>{0.7}));
  // The whole morph and back: t = 0 once, t = 1 once, 0.99 on both ways.
  ASSERT_TRUE(parse({"--video", "m.gif", "--loop"}, options, error)) << error;
  const std::vector<double> times = computeFrameTimes(options);
  ASSERT_EQ(times.size(), 200u);
  EXPECT_EQ(times[0], 0.0);
  EXPECT_EQ(times[100], 1.0);
  // Frame 100 + k mirrors frame 100 - k for k from 1 to 99, so the last frame, 199, equals frame
  // 1.
  EXPECT_EQ(times[101], times[99]);
  EXPECT_EQ(times[199], times[1]);
}

TEST(RenderOptions, HelpNamesEveryOption) {
  RenderOptions options;
  std::string error;
  // --help is accepted on its own, although it names no output.
  ASSERT_TRUE(parse({"--help"}, options, error)) << error;
  EXPECT_TRUE(options.help);
  const std::string usage = renderUsage();
  // The list is kept by hand, so a new option is checked only once it is added here. {t} is the
  // placeholder for --out patterns, not an option.
  static const char* const kOptions[] = {"--data", "--t", "--frames", "--cycle", "--level", "--no-normal-map",
                                         "--size", "--light-angle", "--rotate", "--path",
                                         "--bezier", "--width", "--height", "--out", "--sheet",
                                         "--obj", "--bench", "--bench-frames", "{t}",
                                         "--video", "--fps", "--loop"};
  for (const char* option : kOptions) {
    SCOPED_TRACE(option);
    EXPECT_NE(usage.find(option), std::string::npos);
  }
}

}  // namespace
