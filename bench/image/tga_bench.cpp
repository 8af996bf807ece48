// Decoding a 1024 x 1024 24-bit normal-map atlas, stored raw and
// run-length, against a plain fread of the same file. bytes_per_second is
// decoded pixel-block bytes (file bytes for the fread baselines). The
// files are written with writeTga into a temporary folder per run.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image/tga.h"
#include "image/tga_write.h"

namespace {

constexpr int kAtlasSize = 1024;
constexpr int kTilesPerRow = 8;
// 1024 / 8 gives tiles of 128 texels a side.
constexpr int kTileSize = kAtlasSize / kTilesPerRow;
constexpr int kBumpyTiles = 40;         // patches of a typical scene; the rest stay flat
constexpr double kBumpFrequency = 0.19; // radians per texel
constexpr double kBumpHeight = 2.5;     // texels
// Maps a component from -1 .. 1 to a byte: 1 gives 255, and 0 gives 127.5, which the cast cuts to
// 127.
constexpr double kByteScale = 127.5;
constexpr std::uint8_t kFlatNormal[3] = {255, 128, 128}; // B, G, R of (0, 0, 1)

// The two pictures differ in how well they pack: the flat tiles of the normal map form long runs,
// while random bytes hardly ever repeat a pixel.
enum class AtlasPicture { kNormalMap, kNoise };

// B, G, R bytes of the atlas: bumpy normals in the first tiles, flat
// normals elsewhere, or uniform noise.
TgaImage makeAtlas(AtlasPicture picture) {
  TgaImage image;
  image.width = kAtlasSize;
  image.height = kAtlasSize;
  image.components = 3;
  image.format = kFormatBgr;
  image.pixels.resize(static_cast<std::size_t>(kAtlasSize) * kAtlasSize * 3);
  // The fixed seed makes the same noise on each run, so file sizes and times stay comparable.
  std::mt19937 engine(1);
  std::uniform_int_distribution<int> noise(0, 255);
  std::uint8_t* out = image.pixels.data();
  for (int y = 0; y < kAtlasSize; ++y) {
    for (int x = 0; x < kAtlasSize; ++x, out += 3) {
      if (picture == AtlasPicture::kNoise) {
        for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(noise(engine));
        continue;
      }
      // Tiles are numbered row by row: x = 300, y = 130 lies in column 2 of row 1, which is tile
      // 10.
      int tile = (y / kTileSize) * kTilesPerRow + x / kTileSize;
      // Tile 40 opens row 5, so the texels from y = 640 on are flat.
      if (tile >= kBumpyTiles) {
        for (int c = 0; c < 3; ++c) out[c] = kFlatNormal[c];
        continue;
      }
      // dx and dy are the slopes of the height 2.5 * sin(0.19 x) * sin(0.133 y). The normal is
      // (-dx, -dy, 1) divided by its length.
      double dx = kBumpHeight * kBumpFrequency * std::cos(x * kBumpFrequency) * std::sin(y * kBumpFrequency * 0.7);
      double dy = kBumpHeight * kBumpFrequency * 0.7 * std::sin(x * kBumpFrequency) * std::cos(y * kBumpFrequency * 0.7);
      double length = std::sqrt(dx * dx + dy * dy + 1.0);
      double normal[3] = {1.0 / length, -dy / length, -dx / length}; // z, y, x as B, G, R
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((normal[c] + 1.0) * kByteScale);
    }
  }
  return image;
}

// A fresh folder under /tmp, or "" when none can be made.
std::string makeBenchDir() {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array. The
  // result is copied into a string before the array goes out of scope.
  char pattern[] = "/tmp/prelune-tga-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made != nullptr ? std::string(made) : std::string();
}

// Belongs to the benchmark run that wrote it, which removes it after its last iteration. A size of
// 0 means the file was not measured.
struct AtlasFile {
  std::string dir;
  std::string path;
  long fileBytes = 0;
};

// Runs before the timed loop, so making and writing the picture is not measured. A failure marks
// the state as skipped, and the caller's loop then does no iterations.
AtlasFile writeAtlas(AtlasPicture picture, TgaEncoding encoding, benchmark::State& state) {
  AtlasFile file;
  file.dir = makeBenchDir();
  file.path = file.dir + "/atlas.tga";
  std::string error;
  if (file.dir.empty() || !writeTga(file.path.c_str(), makeAtlas(picture), encoding, error)) {
    state.SkipWithError(("cannot write the atlas: " + error).c_str());
    return file;
  }
  FILE* stream = std::fopen(file.path.c_str(), "rb");
  if (stream != nullptr) {
    std::fseek(stream, 0, SEEK_END);
    file.fileBytes = std::ftell(stream);
    std::fclose(stream);
  }
  return file;
}

void removeAtlas(const AtlasFile& file) {
  // The file goes first, because remove deletes a folder only when it is empty.
  std::remove(file.path.c_str());
  std::remove(file.dir.c_str());
}

void decodeAtlas(benchmark::State& state, AtlasPicture picture, TgaEncoding encoding) {
  AtlasFile file = writeAtlas(picture, encoding, state);
  std::size_t blockBytes = 0;
  for (auto _ : state) {
    FILE* stream = std::fopen(file.path.c_str(), "rb");
    // A new image for each iteration, so the allocation of its pixels counts as part of decoding,
    // as do opening and closing the file.
    TgaImage image;
    std::string reason;
    bool decoded = stream != nullptr && readTga(stream, file.path.c_str(), kTgaLargestPixelCount, image, &reason);
    if (stream != nullptr) std::fclose(stream);
    if (!decoded) {
      state.SkipWithError(("decode failed: " + reason).c_str());
      // SkipWithError does not leave the loop by itself.
      break;
    }
    // Kept for the byte rate computed after the loop, when the image is gone.
    blockBytes = image.pixels.size();
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blockBytes));
  state.counters["file_bytes"] = static_cast<double>(file.fileBytes);
  removeAtlas(file);
}

void freadAtlas(benchmark::State& state, AtlasPicture picture, TgaEncoding encoding) {
  AtlasFile file = writeAtlas(picture, encoding, state);
  // Allocated once outside the loop, so the baseline times opening, reading and closing without
  // the cost of memory.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(file.fileBytes));
  for (auto _ : state) {
    FILE* stream = std::fopen(file.path.c_str(), "rb");
    std::size_t got = stream != nullptr ? std::fread(buffer.data(), 1, buffer.size(), stream) : 0;
    if (stream != nullptr) std::fclose(stream);
    // A failed open counts as 0 bytes read and ends up here as well.
    if (got != buffer.size()) {
      state.SkipWithError("short read");
      break;
    }
    // Keeps the compiler from treating the bytes read as unused.
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
  state.counters["file_bytes"] = static_cast<double>(file.fileBytes);
  removeAtlas(file);
}

void BM_ReadTgaRaw(benchmark::State& state) {
  decodeAtlas(state, AtlasPicture::kNormalMap, TgaEncoding::kRaw);
}
void BM_ReadTgaRunLength(benchmark::State& state) {
  decodeAtlas(state, AtlasPicture::kNormalMap, TgaEncoding::kRunLength);
}
void BM_ReadTgaRunLengthNoise(benchmark::State& state) {
  decodeAtlas(state, AtlasPicture::kNoise, TgaEncoding::kRunLength);
}
// Reads the same picture in the same encoding as BM_ReadTgaRaw, so the gap between their times is
// the cost of decoding.
void BM_FreadRawFile(benchmark::State& state) {
  freadAtlas(state, AtlasPicture::kNormalMap, TgaEncoding::kRaw);
}
// Its byte rate counts packed bytes, while BM_ReadTgaRunLength counts decoded ones, so compare the
// times of the two and not their rates.
void BM_FreadRunLengthFile(benchmark::State& state) {
  freadAtlas(state, AtlasPicture::kNormalMap, TgaEncoding::kRunLength);
}

}  // namespace

BENCHMARK(BM_ReadTgaRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTgaRunLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTgaRunLengthNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadRawFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadRunLengthFile)->Unit(benchmark::kMillisecond);
