/*
 * Parses the command line, decodes one TGA file through readTga and sums it up in a line, with an
 * optional dump of the pixel bytes. parseTgaToolOptions fills the options that runTgaTool later
 * reads; after a help request inputPath has not been filled in, so the caller must stop there.
 * Nothing here prints: results and one-line errors go back through string parameters, with false
 * for failure.
 */
#include "tools/tga/tga_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/arguments.h"

// Parsing, lookup and the help text all use this table, and findOption is given these names as
// strings, so a renamed option must change there too. max-pixels is plain text because
// parsePixelCount does its own checking.
static const std::vector<OptionSpec> kOptionTable = {
    {"raw", OptionKind::kText, "OUT", "write the decoded pixel block to OUT", 0, 0, "file name"},
    {"max-pixels", OptionKind::kText, "N",
     "refuse images of more than N pixels (default 67108864, 8192 x 8192)", 0, 0, "pixel count"},
    {"help", OptionKind::kFlag, "", "print this help", 0, 0, "", 0, 'h'},
};

static std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// A whole decimal number from 1 to kTgaLargestPixelCount, nothing else.
static bool parsePixelCount(const std::string& text, std::uint64_t& count) {
  // Ten digits give at most 9999999999, which fits 64 bits, so the loop can't overflow. Leading
  // zeros count towards the ten.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (char digit : text) {
    if (digit < '0' || digit > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  if (value < 1 || value > kTgaLargestPixelCount) return false;
  // Set only once every check has passed, so a refused text leaves the caller's limit as it was.
  count = value;
  return true;
}

bool parseTgaToolOptions(int argc, const char* const* argv, TgaToolOptions& options,
                         std::string& error) {
  const std::string usage = std::string(" (usage: ") + kTgaToolName + " FILE [--raw OUT] [--max-pixels N])";
  ParsedArguments parsed;
  if (!parseArguments(argc, argv, kOptionTable, parsed, error)) {
    // Wraps the parser's own reason between the tool name and the usage.
    error = std::string(kTgaToolName) + ": " + error + usage;
    return false;
  }
  options.showHelp = findOption(parsed, kOptionTable, "help").given;
  // Comes before the FILE checks, so --help works without a FILE.
  if (options.showHelp) return true;
  if (parsed.positionals.empty()) {
    error = std::string(kTgaToolName) + ": no FILE given" + usage;
    return false;
  }
  if (parsed.positionals.size() != 1) {
    error = std::string(kTgaToolName) + ": one FILE expected, found " +
            std::to_string(parsed.positionals.size()) + usage;
    return false;
  }
  options.inputPath = parsed.positionals.front();
  const OptionValue& raw = findOption(parsed, kOptionTable, "raw");
  if (raw.given) options.rawPath = raw.text;
  const OptionValue& maxPixels = findOption(parsed, kOptionTable, "max-pixels");
  if (maxPixels.given && !parsePixelCount(maxPixels.text, options.maxPixels)) {
    error = std::string(kTgaToolName) + ": --max-pixels needs a whole number from 1 to " +
            std::to_string(kTgaLargestPixelCount) + ", found " + quoted(maxPixels.text) + usage;
    return false;
  }
  return true;
}

std::string tgaToolUsage() {
  return std::string("Decodes a TGA image as the Prelune viewer does.\n\nusage: ") + kTgaToolName +
         " FILE [--raw OUT] [--max-pixels N]\n\n" + formatOptionHelp(kOptionTable);
}

const char* tgaFormatName(unsigned format) {
  switch (format) {
    case kFormatColorIndex: return "COLOR_INDEX";
    case kFormatLuminance: return "LUMINANCE";
    case kFormatBgr: return "BGR";
    case kFormatBgra: return "BGRA";
    default: return "UNKNOWN";
  }
}

std::string describeTga(const TgaImage& image) {
  return std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
         std::to_string(image.components) + " " + tgaFormatName(image.format);
}

static bool writeRawBlock(const std::string& path, const TgaImage& image, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = std::string(kTgaToolName) + ": cannot open " + quoted(path) + " for writing: " +
            std::strerror(errno);
    return false;
  }
  bool written = std::fwrite(image.pixels.data(), 1, image.pixels.size(), file) == image.pixels.size();
  // Saved at once because fclose may overwrite errno. The message uses this value when the write
  // fell short, and the later one when only closing failed.
  int writeErrno = errno;
  // Closing flushes buffered bytes, so it can fail after a complete fwrite; both results count.
  bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = std::string(kTgaToolName) + ": cannot write " + quoted(path) + ": " +
            std::strerror(written ? errno : writeErrno);
    return false;
  }
  return true;
}

bool runTgaTool(const TgaToolOptions& options, std::string& summary, std::string& error) {
  FILE* file = std::fopen(options.inputPath.c_str(), "rb");
  if (file == nullptr) {
    error = std::string(kTgaToolName) + ": cannot open " + quoted(options.inputPath) + ": " +
            std::strerror(errno);
    return false;
  }
  TgaInfo info;
  TgaImage image;
  // The size is kept apart from the decoded image so that it is known when decoding fails. A
  // header failure alone doesn't end the run; it only rules out the hint below.
  bool headerRead = readTgaInfo(file, options.inputPath.c_str(), info);
  bool decoded = readTga(file, options.inputPath.c_str(), options.maxPixels, image, &error);
  std::fclose(file);
  if (!decoded) {
    // Widened before multiplying: 65535 x 65535 is 4294836225, too large for a signed 32-bit int.
    // With the default limit of 67108864, 8192 x 8192 gets no hint but 8193 x 8192 does.
    const bool overLimit = headerRead && static_cast<std::uint64_t>(info.width) * info.height > options.maxPixels;
    if (overLimit) error += kTgaToolLimitHint;
    return false;
  }
  // The dump comes first, so `summary` is set only when everything asked for has succeeded.
  if (!options.rawPath.empty() && !writeRawBlock(options.rawPath, image, error)) return false;
  summary = describeTga(image);
  return true;
}
