/*
 * Tests the TGA command-line tool at two levels. Format names, the summary line and option parsing
 * are called directly, while the rest runs the built program and checks its exit code, standard
 * output and standard error. Image tests mostly read a shared corpus, compare raw output with
 * stored .bin files, and take the expected reason for a rejected image from readTga itself.
 */
#include "tools/tga/tga_tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/tga.h"
#include "tests/support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Relative to the source directory, which runTga passes to runProgram. Code that opens these files
// in this process has to put PRELUNE_SOURCE_DIR in front.
const std::string kCorpusDir = "../shared/testdata/tga/";

bool readWholeFile(const std::string& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  // Only a failed open gives false; an empty file succeeds with no bytes.
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool fileExists(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}

ProgramRun runTga(const std::vector<std::string>& args) {
  std::vector<std::string> argv{buildPath(kTgaToolName)};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, PRELUNE_SOURCE_DIR);
}

// The reason readTga gives for `path` in this process, as the tool must
// print it.
std::string readerReason(const std::string& path) {
  // The file is opened by its full path, but readTga is given the relative one. Its messages
  // contain the path, so it must be the same text that the tool receives.
  FILE* file = std::fopen((std::string(PRELUNE_SOURCE_DIR) + "/" + path).c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) return "";
  TgaImage image;
  std::string reason;
  EXPECT_FALSE(readTga(file, path.c_str(), kTgaToolDefaultMaxPixels, image, &reason));
  std::fclose(file);
  return reason;
}

}  // namespace

TEST(TgaTool, FormatNamesAndSummaryLine) {
  struct Case {
    unsigned format;
    const char* name;
  };
  // The table holds the names for the four known formats. kFormatRgb is expected to be UNKNOWN,
  // just like 0.
  static const Case kCases[] = {
      {kFormatColorIndex, "COLOR_INDEX"}, {kFormatLuminance, "LUMINANCE"}, {kFormatBgr, "BGR"},
      {kFormatBgra, "BGRA"},              {kFormatRgb, "UNKNOWN"},         {0, "UNKNOWN"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(tgaFormatName(c.format), c.name);
  }
  TgaImage image;
  image.width = 1024;
  image.height = 512;
  image.components = 4;
  image.format = kFormatBgra;
  EXPECT_EQ(describeTga(image), "1024x512 4 BGRA");
}

TEST(TgaTool, ParsesFileAndRawInEitherOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> argv;
    std::string input;
    std::string raw;
  };
  // The first element stands for the program name, as in a real argv, and must not be taken for
  // the input file.
  const Case kCases[] = {
      {"file only", {"prelune-tga", "a.tga"}, "a.tga", ""},
      {"file then raw", {"prelune-tga", "a.tga", "--raw", "out.bin"}, "a.tga", "out.bin"},
      {"raw then file", {"prelune-tga", "--raw", "out.bin", "a.tga"}, "a.tga", "out.bin"},
      {"raw with equals", {"prelune-tga", "--raw=out.bin", "a.tga"}, "a.tga", "out.bin"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TgaToolOptions options;
    std::string error;
    ASSERT_TRUE(parseTgaToolOptions(static_cast<int>(c.argv.size()), c.argv.data(), options, error)) << error;
    EXPECT_EQ(options.inputPath, c.input);
    EXPECT_EQ(options.rawPath, c.raw);
    EXPECT_FALSE(options.showHelp);
  }
}

TEST(TgaTool, PrintsSizeComponentsAndFormat) {
  struct Case {
    const char* file;
    const char* line;
  };
  // One file for each of the four format names; the number in the middle is the component count.
  static const Case kCases[] = {
      {"im_rgb_37x23_bl_raw.tga", "37x23 3 BGR\n"},
      {"pt_200x32_rgba_tl_rle.tga", "200x32 4 BGRA\n"},
      {"tv_cbw8.tga", "128x128 1 LUMINANCE\n"},
      {"ir_cmap_offset.tga", "12x6 1 COLOR_INDEX\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    ProgramRun run = runTga({kCorpusDir + c.file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.line);
    EXPECT_EQ(run.err, "");
  }
}

TEST(TgaTool, RawWritesTheDecodedBlock) {
  const std::string dir = makeTempDir("prelune-tga-tool");
  // With an empty name the output path would become "/block.bin", in the root directory.
  ASSERT_FALSE(dir.empty());
  struct Case {
    const char* file;
    bool rawFirst;
  };
  static const Case kCases[] = {
      {"drv_xrow_rgb_37x23_bl.tga", false},
      {"ir_top_right.tga", true},
      {"pil_p_300x200_tl_rle.tga", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string input = kCorpusDir + c.file;
    const std::string out = dir + "/block.bin";
    // The option is given on either side of the file, so the order is checked through the real
    // program too.
    ProgramRun run = c.rawFirst ? runTga({"--raw", out, input}) : runTga({input, "--raw", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Bytes written, expected;
    ASSERT_TRUE(readWholeFile(out, written));
    ASSERT_TRUE(readWholeFile(std::string(PRELUNE_SOURCE_DIR) + "/" + input + ".bin", expected));
    EXPECT_TRUE(written == expected) << "raw block differs from " << c.file << ".bin";
    // Removed after each case, so that a run that writes nothing cannot pass on the block of the
    // case before.
    std::remove(out.c_str());
  }
  std::remove(dir.c_str());
}

TEST(TgaTool, RejectedImagePrintsReasonAndExits1) {
  const std::string dir = makeTempDir("prelune-tga-tool");
  ASSERT_FALSE(dir.empty());
  const std::string out = dir + "/block.bin";
  static const char* const kFiles[] = {
      "drv_type0_37x23.tga",
      "im_l_9x1_bl_raw.tga",
      "drv_trunc_rle_p_37x23_pkthdr.tga",
      "tv_ucm8.tga",
  };
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    const std::string input = kCorpusDir + file;
    // --raw is given even though the image is bad, to show that the output file is not created
    // before decoding has succeeded.
    ProgramRun run = runTga({input, "--raw", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    const std::string reason = readerReason(input);
    // Without this, an empty reason would match a tool that prints only a newline.
    EXPECT_NE(reason, "");
    EXPECT_EQ(run.err, reason + "\n");
    EXPECT_FALSE(fileExists(out)) << "no block may be written for a rejected image";
  }
  std::remove(dir.c_str());
}

TEST(TgaTool, CommandLineAndFileErrorsExit1) {
  const std::string good = kCorpusDir + "im_rgb_37x23_bl_raw.tga";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string errStart;
  };
  const std::string usage = " (usage: prelune-tga FILE [--raw OUT] [--max-pixels N])\n";
  // The upper bound is 65535 * 65535, the largest size that the two 16-bit fields of a TGA header
  // can state. The cases below try 0 and one more than the bound.
  const std::string badLimit = "prelune-tga: --max-pixels needs a whole number from 1 to 4294836225, found ";
  // Mistakes on the command line end with the usage text, while the two file errors end with the
  // system's reason. The empty limit is matched only as far as the option name.
  const Case kCases[] = {
      {"unknown option", {"--bogus", good}, "prelune-tga: unknown option \"--bogus\"" + usage},
      {"no file", {}, "prelune-tga: no FILE given" + usage},
      {"two files", {good, good}, "prelune-tga: one FILE expected, found 2" + usage},
      {"raw without value", {good, "--raw"}, "prelune-tga: --raw needs a value OUT" + usage},
      {"limit 0", {good, "--max-pixels", "0"}, badLimit + "\"0\"" + usage},
      {"negative limit", {good, "--max-pixels=-5"}, badLimit + "\"-5\"" + usage},
      {"limit above any header", {good, "--max-pixels", "4294836226"}, badLimit + "\"4294836226\"" + usage},
      {"limit with a unit", {good, "--max-pixels", "64M"}, badLimit + "\"64M\"" + usage},
      {"empty limit", {good, "--max-pixels="}, "prelune-tga: --max-pixels"},
      {"missing file", {"../shared/testdata/tga/no-such.tga"},
       "prelune-tga: cannot open \"../shared/testdata/tga/no-such.tga\": No such file or directory\n"},
      {"unwritable raw output", {good, "--raw", "/nonexistent-prelune-dir/out.bin"},
       "prelune-tga: cannot open \"/nonexistent-prelune-dir/out.bin\" for writing: No such file or directory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ProgramRun run = runTga(c.args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
    // The first newline has to be the last character, so the usage text must stay on the same line
    // as the error.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

TEST(TgaTool, PixelLimitDefaultsTo8192SquaredAndCanBeRaised) {
  // A valid 8193 x 8192 grey image, run-length: one pixel over the default.
  const std::string dir = makeTempDir("prelune-tga-tool");
  ASSERT_FALSE(dir.empty());
  const std::string big = dir + "/big.tga";
  {
    const int width = 8193;
    const int height = 8192;
    // An 18-byte header: type 11 is run-length grey, sizes are little-endian (8193 is 01 20 in
    // hexadecimal, 8192 is 00 20), and each pixel has 8 bits.
    Bytes bytes{0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                static_cast<std::uint8_t>(width & 0xFF), static_cast<std::uint8_t>(width >> 8),
                static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8), 8, 0};
    const long pixels = static_cast<long>(width) * height;
    for (long left = pixels; left > 0; left -= 128) {
      // The high bit marks a run and the low seven bits hold its length less one, so 128 pixels
      // give 0xFF. The image divides evenly into 524352 such runs, about 1 MB in place of 64 MB.
      bytes.push_back(static_cast<std::uint8_t>(0x80 + (left < 128 ? left : 128) - 1));
      bytes.push_back(0x55);
    }
    // The stream closes at the end of this block, so the file is complete before the tool opens
    // it.
    std::ofstream out(big, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;
  };
  const std::string overDefault =
      "tga: " + big + ": image of 8193 x 8192 exceeds the limit of 67108864 pixels" + kTgaToolLimitHint + "\n";
  // 8193 * 8192 is 67117056. The limit is inclusive: one less refuses the image and the exact
  // number accepts it. The small image is also exactly at its limit, 37 * 23 = 851.
  const Case kCases[] = {
      {"default limit", {big}, 1, "", overDefault},
      {"limit one short", {big, "--max-pixels", "67117055"}, 1, "",
       "tga: " + big + ": image of 8193 x 8192 exceeds the limit of 67117055 pixels" + kTgaToolLimitHint + "\n"},
      {"limit exactly the image", {big, "--max-pixels", "67117056"}, 0, "8193x8192 1 LUMINANCE\n", ""},
      {"no limit", {"--max-pixels=4294836225", big}, 0, "8193x8192 1 LUMINANCE\n", ""},
      {"small image under a tiny limit", {kCorpusDir + "im_rgb_37x23_bl_raw.tga", "--max-pixels", "851"}, 0,
       "37x23 3 BGR\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ProgramRun run = runTga(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  std::remove(big.c_str());
  std::remove(dir.c_str());
}

TEST(TgaTool, DirectoryGivenAsFileIsCalledADirectory) {
  const std::string dir = makeTempDir("prelune-tga-tool");
  ASSERT_FALSE(dir.empty());
  ProgramRun run = runTga({dir});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  // The message carries the "tga:" prefix of the image reader, not the tool's own "cannot open"
  // wording.
  EXPECT_EQ(run.err, "tga: " + dir + ": " + kTgaReasonDirectory + "\n");
  std::remove(dir.c_str());
}

TEST(TgaTool, HelpPrintsUsageAndExits0) {
  ProgramRun run = runTga({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  // Help that was asked for goes to standard output and leaves standard error empty, unlike the
  // usage text in error messages.
  EXPECT_EQ(run.out, tgaToolUsage());
  EXPECT_NE(run.out.find("--raw"), std::string::npos);
  EXPECT_NE(run.out.find("--max-pixels"), std::string::npos);
  EXPECT_EQ(run.err, "");
}
