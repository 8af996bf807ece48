/*
 * Gives the atlas tests a private working directory, predictable images and control over the
 * output streams. A guard must outlive the relative file names used under it.
 */
#include "tests/render/atlas_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "image/tga_write.h"
#include "tests/support/run_program.h"

constexpr int kBgrComponents = 3;
constexpr int kByteValues = 256;
constexpr int kUndecodableBytes = 10;

ScopedAtlasFolder::ScopedAtlasFolder() : folder(makeTempDir("prelune-atlas")) {
  std::vector<char> buffer(4096);
  // Remembered before the move; if this fails, the destructor stays where it is.
  if (getcwd(buffer.data(), buffer.size()) != nullptr) previous = buffer.data();
  // An empty path tells the test that the move failed.
  if (!folder.empty() && chdir(folder.c_str()) != 0) folder.clear();
}

ScopedAtlasFolder::~ScopedAtlasFolder() {
  if (!previous.empty() && chdir(previous.c_str()) != 0) std::perror("chdir back");
}

TgaImage makePatternImage(int width, int height, int step, int offset) {
  TgaImage image;
  image.width = width;
  image.height = height;
  image.components = kBgrComponents;
  image.format = kFormatBgr;
  image.pixels.resize(static_cast<size_t>(width) * height * kBgrComponents);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // With step 7 and offset 3, byte 36 is 255 and byte 37 wraps to 6.
    image.pixels[i] = static_cast<std::uint8_t>((i * step + offset) % kByteValues);
  }
  return image;
}

bool writeImage(const char* path, const TgaImage& image) {
  std::string error;
  return writeTga(path, image, TgaEncoding::kRaw, error);
}

bool writeUndecodableFile(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const std::vector<std::uint8_t> bytes(kUndecodableBytes, 0);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first, so a short write still releases the file.
  return std::fclose(file) == 0 && written;
}

void captureOnlyStandardOutput() {
  std::fflush(stdout);
  std::fflush(stderr);
  const int sink = open("/dev/null", O_WRONLY);
  // Standard output must take over the old error stream before the sink replaces it; swapped, both
  // would be dropped.
  dup2(STDERR_FILENO, STDOUT_FILENO);
  dup2(sink, STDERR_FILENO);
  close(sink);
}

void captureOnlyStandardError() {
  std::fflush(stdout);
  const int sink = open("/dev/null", O_WRONLY);
  dup2(sink, STDOUT_FILENO);
  close(sink);
}
