#include "tools/tga/tga_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <cxxopts.hpp>

static const char* const kPositionalName = "file";
static const char* const kRawOption = "raw";
static const char* const kHelpOption = "help";

static cxxopts::Options makeOptions() {
  cxxopts::Options options(kTgaToolName, "Decodes a TGA image as the Prelune viewer does.");
  options.add_options()
      ("raw", "write the decoded pixel block to OUT", cxxopts::value<std::string>(), "OUT")
      ("h,help", "print this help")
      ("file", "TGA file to read", cxxopts::value<std::vector<std::string>>());
  options.parse_positional({kPositionalName});
  options.positional_help("FILE");
  return options;
}

static std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// cxxopts quotes option names with typographic quotes; the console line
// keeps to ASCII.
static std::string withPlainQuotes(std::string text) {
  static const char* const kTypographicQuotes[] = {"\u2018", "\u2019"};
  for (const char* quote : kTypographicQuotes) {
    const std::string mark(quote);
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), "'");
    }
  }
  return text;
}

bool parseTgaToolOptions(int argc, const char* const* argv, TgaToolOptions& options,
                         std::string& error) {
  cxxopts::Options parser = makeOptions();
  std::string usage = std::string(" (usage: ") + kTgaToolName + " FILE [--raw OUT])";
  try {
    cxxopts::ParseResult result = parser.parse(argc, argv);
    options.showHelp = result.count(kHelpOption) > 0;
    if (options.showHelp) return true;
    if (result.count(kPositionalName) == 0) {
      error = std::string(kTgaToolName) + ": no FILE given" + usage;
      return false;
    }
    const std::vector<std::string>& files = result[kPositionalName].as<std::vector<std::string>>();
    if (files.size() != 1) {
      error = std::string(kTgaToolName) + ": one FILE expected, found " +
              std::to_string(files.size()) + usage;
      return false;
    }
    options.inputPath = files.front();
    if (result.count(kRawOption) > 0) {
      options.rawPath = result[kRawOption].as<std::string>();
      if (options.rawPath.empty()) {
        error = std::string(kTgaToolName) + ": --raw needs a file name" + usage;
        return false;
      }
    }
  } catch (const cxxopts::exceptions::exception& failure) {
    error = std::string(kTgaToolName) + ": " + withPlainQuotes(failure.what()) + usage;
    return false;
  }
  return true;
}

std::string tgaToolUsage() {
  return makeOptions().help();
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
  int writeErrno = errno;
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
  TgaImage image;
  bool decoded = readTga(file, options.inputPath.c_str(), image, &error);
  std::fclose(file);
  if (!decoded) return false;
  if (!options.rawPath.empty() && !writeRawBlock(options.rawPath, image, error)) return false;
  summary = describeTga(image);
  return true;
}
